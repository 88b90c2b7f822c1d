// dirfwstat: mode and time changes on a descriptor, a refused mode, no-change records.
#include <portlib/portlib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A mode that the wrapped fchmod refuses, as the platform does for a file
// the caller may not change.
constexpr mode_t kRefusedMode = 0741;

} // namespace

extern "C" int __real_fchmod(int fd, mode_t mode);

// With the linker's --wrap=fchmod, calls to fchmod from the linked objects land here and
// __real_fchmod reaches the library's own. Only 0741 is refused, so the 0644 of SetUp and the 0600
// of the tests take effect.
extern "C" int __wrap_fchmod(int fd, mode_t mode) {
  if (mode == kRefusedMode) {
    errno = EPERM;
    return -1;
  }
  return __real_fchmod(fd, mode);
}

namespace {

class DescriptorUpdate : public testing::Test {
protected:
  void SetUp() override {
    // mkstemp rewrites the X's in path_, so TearDown unlinks the file really created.
    fd_ = mkstemp(path_);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(fchmod(fd_, 0644), 0);
    // Access time first, then modification time; two different old values show which of them a
    // call changed.
    timeval old[2] = {{500000, 0}, {600000, 0}};
    ASSERT_EQ(futimes(fd_, old), 0);
    // Each test starts from a no-change record and sets just the fields it wants applied.
    nulldir(&d_);
  }
  void TearDown() override {
    close(fd_);
    unlink(path_);
  }
  struct stat status() {
    struct stat st;
    EXPECT_EQ(fstat(fd_, &st), 0);
    return st;
  }
  char path_[32] = "/tmp/dirfwstat-XXXXXX";
  int fd_ = -1;
  Dir d_;
};

TEST_F(DescriptorUpdate, NoChangeRecordTouchesNothing) {
  EXPECT_EQ(dirfwstat(fd_, &d_), 0);
  struct stat st = status();
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_atime, 500000);
  EXPECT_EQ(st.st_mtime, 600000);
}

TEST_F(DescriptorUpdate, AppliesModeAndSetsBothTimesToMtime) {
  d_.mode = 0600;
  d_.mtime = 1000000;
  d_.atime = 42; // never applied
  EXPECT_EQ(dirfwstat(fd_, &d_), 0);
  struct stat st = status();
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_atime, 1000000);
  EXPECT_EQ(st.st_mtime, 1000000);
  EXPECT_EQ(st.st_atim.tv_nsec, 0); // the whole second, nothing below it
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
}

TEST_F(DescriptorUpdate, RefusedModeStillChangesTheTime) {
  d_.mode = kRefusedMode;
  d_.mtime = 1234567;
  // Cleared so that EPERM below must come from this call; it also has to survive the time change
  // that still succeeds.
  errno = 0;
  EXPECT_EQ(dirfwstat(fd_, &d_), -1);
  EXPECT_EQ(errno, EPERM);
  struct stat st = status();
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_atime, 1234567);
  EXPECT_EQ(st.st_mtime, 1234567);
}

TEST_F(DescriptorUpdate, FailsOnAClosedDescriptor) {
  d_.mode = 0600;
  d_.mtime = 1000000;
  // A duplicate is closed instead of fd_, which TearDown still needs.
  int fd = dup(fd_);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(dirfwstat(fd, &d_), -1);
}

} // namespace
