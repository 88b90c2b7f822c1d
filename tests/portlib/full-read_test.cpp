// readn over a pipe whose reads deliver scripted pieces, at end of input and
// on failing reads.
#include <portlib/portlib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each entry caps one read: > 0 at most that many bytes, -1 a failure (EIO).
// Reads past the script, or with no script, go to the pipe unchanged.
std::vector<long> script;
size_t reads;

} // namespace

extern "C" ssize_t __real_read(int fd, void *buf, size_t n);

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t n) {
  size_t i = reads++;
  if (i < script.size()) {
    if (script[i] < 0) {
      errno = EIO;
      return -1;
    }
    if (n > size_t(script[i])) n = size_t(script[i]);
  }
  return __real_read(fd, buf, n);
}

namespace {

class FullRead : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fd_), 0);
    reads = 0;
    script.clear();
  }
  void TearDown() override {
    script.clear();
    close(fd_[0]);
    if (fd_[1] >= 0) close(fd_[1]);
  }
  void feed(const std::string &s, bool close_after) {
    ASSERT_EQ(write(fd_[1], s.data(), s.size()), ssize_t(s.size()));
    if (close_after) {
      close(fd_[1]);
      fd_[1] = -1;
    }
  }
  int fd_[2];
};

TEST_F(FullRead, GathersPieces) {
  feed("abcdefgh", false);
  script = {3, 1, 3}; // a read of one byte is a piece like any other
  char buf[8] = {};
  EXPECT_EQ(readn(fd_[0], buf, 7), 7);
  EXPECT_EQ(reads, 3u);
  EXPECT_EQ(std::string(buf, 7), "abcdefg");
}

TEST_F(FullRead, StopsAtEndOfInput) {
  feed("abcde", true);
  script = {2};
  char buf[8];
  EXPECT_EQ(readn(fd_[0], buf, 7), 5);
  EXPECT_EQ(std::string(buf, 5), "abcde");
  reads = 0;
  EXPECT_EQ(readn(fd_[0], buf, 7), 0);
  EXPECT_EQ(reads, 1u);
}

TEST_F(FullRead, ReportsOnlyAFailingFirstRead) {
  feed("abcde", false);
  script = {-1};
  char buf[8];
  EXPECT_EQ(readn(fd_[0], buf, 7), -1);
  EXPECT_EQ(errno, EIO);

  script = {5, -1};
  reads = 0;
  EXPECT_EQ(readn(fd_[0], buf, 7), 5);
  EXPECT_EQ(reads, 2u);
}

TEST_F(FullRead, NothingAskedNothingRead) {
  char buf[1];
  EXPECT_EQ(readn(fd_[0], buf, 0), 0);
  EXPECT_EQ(readn(fd_[0], buf, -3), 0);
  EXPECT_EQ(reads, 0u);
}

} // namespace
