// Thread start through the hook: each new thread runs with every signal
// blocked, its stack bounds set and the runtime's two thread-local words
// written; the creator keeps its mask and may reuse its request at once.
#include <fci/bridge.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <cstdint>
#include <semaphore>
#include <string>

namespace {

// The stand-in runtime's record of one thread's words (runtime-words.S).
struct RuntimeWords {
  G *g;
  uintptr m;
};

} // namespace

extern "C" __thread RuntimeWords zk_runtime_words;

// Fails every pthread_create with this error number while it is nonzero.
static int fail_create_with = 0;
extern "C" int __real_pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
extern "C" int __wrap_pthread_create(pthread_t *t, const pthread_attr_t *a, void *(*f)(void *), void *arg) {
  if (fail_create_with != 0) return fail_create_with;
  return __real_pthread_create(t, a, f, arg);
}

namespace {

constexpr int kMaxSignal = 64;

uintptr thread_pointer() {
  uintptr tp;
  asm volatile("movl %%gs:0, %0" : "=r"(tp));
  return tp;
}

// What a started thread saw, written by the thread and read by the test once it is done.
struct Probe {
  std::binary_semaphore done{0};
  uintptr tp = 0, word_g = 0, word_m = 0, record = 0;
  sigset_t mask;
  uintptr stack_lo = 0, stack_hi = 0, local = 0;
  ThreadStart copy_at_base{};
};

// The runtime's G: the bridge's two words, then the runtime's own fields.
struct RuntimeG {
  G g;
  uintptr behind;
  Probe probe;
};

// The runtime function a started thread runs. It finds its G where the runtime
// would, in the word at thread pointer - 8. Called without stack realignment.
__attribute__((force_align_arg_pointer)) void probe_thread() {
  uintptr tp = thread_pointer();
  auto *rg = reinterpret_cast<RuntimeG *>(*reinterpret_cast<G **>(tp - 8));
  Probe &p = rg->probe;
  p.tp = tp;
  p.word_g = *reinterpret_cast<uintptr *>(tp - 8);
  p.word_m = *reinterpret_cast<uintptr *>(tp - 4);
  p.record = reinterpret_cast<uintptr>(&zk_runtime_words);
  pthread_sigmask(SIG_BLOCK, nullptr, &p.mask);
  pthread_attr_t attr;
  void *addr = nullptr;
  size_t size = 0;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  p.stack_lo = reinterpret_cast<uintptr>(addr);
  p.stack_hi = p.stack_lo + size;
  volatile int local = 0;
  p.local = reinterpret_cast<uintptr>(&local);
  memcpy(&p.copy_at_base, reinterpret_cast<void *>(rg->g.stackbase), sizeof p.copy_at_base);
  p.done.release();
}

size_t default_stack_size() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

sigset_t current_mask() {
  sigset_t s;
  pthread_sigmask(SIG_BLOCK, nullptr, &s);
  return s;
}

// The fullest mask the platform lets a thread hold (it never blocks SIGKILL,
// SIGSTOP or the C library's own signals).
sigset_t fullest_mask() {
  sigset_t all, saved, got;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  got = current_mask();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return got;
}

std::string mask_text(const sigset_t &s) {
  std::string t;
  for (int sig = 1; sig <= kMaxSignal; sig++) t += sigismember(&s, sig) ? '1' : '0';
  return t;
}

class BridgeThread : public testing::Test {
protected:
  void SetUp() override {
    // Everything below relies on the stand-in's words sitting where the bridge writes.
    ASSERT_EQ(reinterpret_cast<uintptr>(&zk_runtime_words), thread_pointer() - 8)
        << "the stand-in runtime's thread-local record is not just below the thread pointer";
  }
};

TEST_F(BridgeThread, StartsThreadsWithBoundsWordsAndSignalsBlocked) {
  constexpr int kThreads = 4;
  static RuntimeG gs[kThreads];
  const size_t stack_size = default_stack_size();
  const sigset_t fullest = fullest_mask();
  for (int sig : {SIGINT, SIGTERM, SIGUSR1, SIGALRM, SIGCHLD, SIGRTMIN})
    ASSERT_TRUE(sigismember(&fullest, sig));

  // A distinctive mask on the creating thread, to see that it survives.
  sigset_t mine, before;
  sigemptyset(&mine);
  sigaddset(&mine, SIGUSR2);
  sigaddset(&mine, SIGWINCH);
  pthread_sigmask(SIG_SETMASK, &mine, &before);

  // One request reused for every thread, rewritten as soon as the hook returns.
  ThreadStart ts;
  for (int i = 0; i < kThreads; i++) {
    gs[i].g = G{0x11111111, 0x22222222};
    gs[i].behind = 0xC0FFEE00 + i;
    ts = ThreadStart{0x6D000000u + i, &gs[i].g, probe_thread};
    libfci_thread_start(&ts);
    ts = ThreadStart{0xDEADBEEF, nullptr, nullptr};
  }
  EXPECT_EQ(mask_text(current_mask()), mask_text(mine));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  for (int i = 0; i < kThreads; i++) {
    SCOPED_TRACE("thread " + std::to_string(i));
    Probe &p = gs[i].probe;
    ASSERT_TRUE(p.done.try_acquire_for(std::chrono::seconds(60))) << "the thread never ran fn";
    const G &g = gs[i].g;
    EXPECT_EQ(p.word_g, reinterpret_cast<uintptr>(&gs[i].g));
    EXPECT_EQ(p.word_m, 0x6D000000u + i);
    EXPECT_EQ(p.record, p.tp - 8);
    EXPECT_EQ(mask_text(p.mask), mask_text(fullest));
    EXPECT_GE(g.stackbase, p.stack_lo);
    EXPECT_LT(g.stackbase, p.stack_hi);
    EXPECT_GT(g.stackbase, p.local);
    EXPECT_EQ(g.stackbase - g.stackguard, stack_size - 4096);
    EXPECT_EQ(p.copy_at_base.m, 0x6D000000u + i);
    EXPECT_EQ(p.copy_at_base.g, &gs[i].g);
    EXPECT_EQ(p.copy_at_base.fn, &probe_thread);
    EXPECT_EQ(gs[i].behind, 0xC0FFEE00u + i);
  }
}

using BridgeThreadDeathTest = BridgeThread;

TEST_F(BridgeThreadDeathTest, FailedCreationIsFatal) {
  static RuntimeG g;
  ThreadStart ts{1, &g.g, probe_thread};
  std::string expected = std::string("^runtime/fci: pthread_create failed: ") + strerror(EAGAIN) + "\n";
  EXPECT_EXIT(
      {
        fail_create_with = EAGAIN;
        libfci_thread_start(&ts);
      },
      testing::KilledBySignal(SIGABRT), expected);
}

} // namespace
