// Hook table and services: stack guard of the calling thread, allocation and
// release through their frames, and running out of memory in thread start.
#include <fci/bridge.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>

// Makes the next malloc fail when set; every other call goes through.
static bool fail_next_malloc = false;
extern "C" void *__real_malloc(size_t);
extern "C" void *__wrap_malloc(size_t n) {
  if (fail_next_malloc) {
    fail_next_malloc = false;
    return nullptr;
  }
  return __real_malloc(n);
}

namespace {

// Read during static initialisation, before any test runs anything.
const bool hooks_set_at_start = initfci && _fci_malloc && _fci_free && libfci_thread_start && libfci_setenv;

size_t in_use() {
  return mallinfo2().uordblks;
}

TEST(BridgeServices, HooksAreSetBeforeAnythingRuns) {
  EXPECT_TRUE(hooks_set_at_start);
}

TEST(BridgeServices, InitSetsOnlyTheGuardBelowTheCallersStack) {
  struct {
    G g;
    uintptr behind;
  } rg{{0, 0x12345678}, 0xCAFEF00D};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);

  volatile int here = 0;
  initfci(&rg.g);
  EXPECT_EQ(rg.g.stackbase, 0x12345678u);
  EXPECT_EQ(rg.behind, 0xCAFEF00Du);
  // The guard is measured from a point a little below this frame.
  uintptr below = reinterpret_cast<uintptr>(&here) - rg.g.stackguard - (size - 4096);
  EXPECT_GT(below, 0u);
  EXPECT_LT(below, 4096u);
}

TEST(BridgeServices, AllocatesOnlySizesTheSizeTypeHolds) {
  struct Case {
    int64_t n;
    bool block;
  };
  const Case cases[] = {
      {64, true},  {(int64_t{1} << 32) + 16, false}, // would be a 16-byte block if truncated
      {-1, false}, {INT64_MIN + 16, false},          {int64_t{SIZE_MAX}, false}, // what malloc itself refuses
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    FciMallocFrame f{c.n, &f};
    _fci_malloc(&f);
    EXPECT_EQ(f.ret != nullptr, c.block);
    if (f.ret != nullptr) {
      memset(f.ret, 0xA5, static_cast<size_t>(c.n));
      FciFreeFrame r{f.ret};
      _fci_free(&r);
    }
  }
}

TEST(BridgeServices, ReleaseReturnsTheBlock) {
  size_t base = in_use();
  FciMallocFrame f{100000, nullptr};
  _fci_malloc(&f);
  ASSERT_NE(f.ret, nullptr);
  EXPECT_GE(in_use(), base + 100000);
  FciFreeFrame r{f.ret};
  _fci_free(&r);
  EXPECT_EQ(in_use(), base);

  // A zero-size request gets what malloc(0) gives, which release accepts; so does null.
  FciMallocFrame z{0, &z};
  _fci_malloc(&z);
  FciFreeFrame rz{z.ret}, rn{nullptr};
  _fci_free(&rz);
  _fci_free(&rn);
}

void never_runs() {
  _exit(3);
}

TEST(BridgeServicesDeathTest, OutOfMemoryInThreadStartIsFatal) {
  static G g;
  ThreadStart ts{1, &g, never_runs};
  EXPECT_EXIT(
      {
        fail_next_malloc = true;
        libfci_thread_start(&ts);
      },
      testing::KilledBySignal(SIGABRT), "^runtime/fci: out of memory in thread_start\n");
}

} // namespace
