// The bridge's hook table and the services behind it: stack guard, thread
// start, allocation and release.
#include <fci/bridge.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>

static_assert(offsetof(FciMallocFrame, n) == 0 && offsetof(FciMallocFrame, ret) == 8 &&
              sizeof(FciMallocFrame) == 12);
static_assert(offsetof(FciFreeFrame, arg) == 0 && sizeof(FciFreeFrame) == 4);

namespace {

// Sets the guard of the calling thread's G from the default stack size,
// measured from this frame; the base is the runtime's to set.
void xinitfci(G *g) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  g->stackguard = reinterpret_cast<uintptr>(&attr) - size + 4096;
  pthread_attr_destroy(&attr);
}

// Hands a heap copy of the request to the thread starter; the caller's
// request may be reused as soon as this returns.
void xlibfci_thread_start(ThreadStart *arg) {
  auto *ts = static_cast<ThreadStart *>(malloc(sizeof(ThreadStart)));
  if (ts == nullptr) {
    fprintf(stderr, "runtime/fci: out of memory in thread_start\n");
    abort();
  }
  *ts = *arg;
  libfci_sys_thread_start(ts);
}

// ret = malloc(n). A size the 32-bit size type cannot hold gets null rather
// than a block of its truncated size.
void x_fci_malloc(void *p) {
  auto *f = static_cast<FciMallocFrame *>(p);
  if (f->n < 0 || static_cast<uint64_t>(f->n) > SIZE_MAX) {
    f->ret = nullptr;
    return;
  }
  f->ret = malloc(static_cast<size_t>(f->n));
}

void x_fci_free(void *p) {
  free(static_cast<FciFreeFrame *>(p)->arg);
}

} // namespace

void (*initfci)(G *) = xinitfci;
void (*_fci_malloc)(void *) = x_fci_malloc;
void (*_fci_free)(void *) = x_fci_free;
void (*libfci_thread_start)(ThreadStart *) = xlibfci_thread_start;
