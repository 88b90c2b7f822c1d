// Two-thread counter: no update is lost, whatever the interleaving.
#include "../run-program.h"

#include <gtest/gtest.h>

namespace {

TEST(Threads, EveryPassEndsAtZero) {
  std::string ten_zeros;
  for (int k = 0; k < 10; k++) ten_zeros += "0\n";
  // Lost updates show only under some interleavings: run it several times.
  for (int run = 0; run < 5; run++) {
    auto r = zk::test::run_program(THREADS_PROGRAM, "");
    ASSERT_FALSE(r.timed_out) << "run " << run;
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "run " << run << " status " << r.status;
    EXPECT_EQ(r.out, ten_zeros) << "run " << run;
  }
}

} // namespace
