// Thread start for the managed runtime: a thread with every signal blocked,
// its stack bounds and its two thread-local words set before it runs.
#include <fci/bridge.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>

static_assert(sizeof(uintptr) == 4 && sizeof(void *) == 4, "the bridge is for 386");
static_assert(offsetof(G, stackguard) == 0 && offsetof(G, stackbase) == 4 && sizeof(G) == 8);
static_assert(offsetof(ThreadStart, m) == 0 && offsetof(ThreadStart, g) == 4 &&
              offsetof(ThreadStart, fn) == 8 && sizeof(ThreadStart) == 12);

namespace {

constexpr uintptr kGuardGap = 4096;

// The thread pointer: word 0 of the thread's TLS segment points to itself.
inline uintptr thread_pointer() {
  uintptr tp;
  asm volatile("movl %%gs:0, %0" : "=r"(tp));
  return tp;
}

// Start routine of every bridge thread. v is the heap request, freed here;
// the G's stackguard holds the stack size until the bounds are set.
void *threadentry(void *v) {
  ThreadStart ts = *static_cast<ThreadStart *>(v);
  free(v);

  // The copy lives at the top of this thread's stack: that is its base.
  uintptr base = reinterpret_cast<uintptr>(&ts);
  ts.g->stackbase = base;
  uintptr size = ts.g->stackguard;
  ts.g->stackguard = base - size + kGuardGap;

  uintptr tp = thread_pointer();
  *reinterpret_cast<G *volatile *>(tp - 8) = ts.g;
  *reinterpret_cast<volatile uintptr *>(tp - 4) = ts.m;

  crosscall_386(ts.fn);
  return nullptr;
}

} // namespace

extern "C" void libfci_sys_thread_start(ThreadStart *ts) {
  sigset_t all, saved;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &saved);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  // Nothing ever joins these threads; detached, they leave nothing behind.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  ts->g->stackguard = size;

  pthread_t thread;
  int err = pthread_create(&thread, &attr, threadentry, ts);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    fprintf(stderr, "runtime/fci: pthread_create failed: %s\n", strerror(err));
    abort();
  }
}
