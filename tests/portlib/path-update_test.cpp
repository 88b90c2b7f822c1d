// dirwstat: only the modification time is applied, to both times.
#include <portlib/portlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Each test gets its own temporary file with a known mode and known times, and a Dir freshly set
// by nulldir, so a test assigns just the fields it wants applied.
class PathUpdate : public testing::Test {
protected:
  void SetUp() override {
    int fd = mkstemp(path_);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0644), 0);
    // Access and modification time differ from each other and from the 1000000 used below, so a
    // time left alone or copied from the other one shows.
    timeval old[2] = {{500000, 0}, {600000, 0}};
    ASSERT_EQ(futimes(fd, old), 0);
    close(fd);
    nulldir(&d_);
  }
  void TearDown() override { unlink(path_); }
  struct stat status() {
    struct stat st;
    EXPECT_EQ(stat(path_, &st), 0);
    return st;
  }
  // mkstemp writes the final name over the X's, so this must be a writable array; TearDown unlinks
  // that name.
  char path_[32] = "/tmp/dirwstat-XXXXXX";
  Dir d_;
};

TEST_F(PathUpdate, IgnoresEverythingButMtime) {
  EXPECT_EQ(dirwstat(path_, &d_), 0);
  d_.mode = 0600;
  EXPECT_EQ(dirwstat(path_, &d_), 0);
  struct stat st = status();
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_atime, 500000);
  EXPECT_EQ(st.st_mtime, 600000);
}

TEST_F(PathUpdate, SetsBothTimesToMtime) {
  d_.mtime = 1000000;
  EXPECT_EQ(dirwstat(path_, &d_), 0);
  struct stat st = status();
  EXPECT_EQ(st.st_atime, 1000000);
  EXPECT_EQ(st.st_mtime, 1000000);
}

TEST_F(PathUpdate, PassesOnAFailedTimeChange) {
  d_.mtime = 1000000;
  EXPECT_EQ(dirwstat("/nonexistent/dirwstat", &d_), -1);
  // With all 32 bits set, mtime asks for no change: the call succeeds even on a path that does not
  // exist.
  d_.mtime = 0xFFFFFFFF;
  EXPECT_EQ(dirwstat("/nonexistent/dirwstat", &d_), 0);
}

} // namespace
