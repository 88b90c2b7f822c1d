// vfprint, fprint and print: 256-byte windows, one write per window, and the
// result of a refused write.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// Every write of the program passes here (-Wl,--wrap=write): its size is
// recorded and, unless told to refuse, the real write is made.
namespace {
std::vector<size_t> writes;
bool refuse_writes = false;
} // namespace

extern "C" ssize_t __real_write(int fd, const void *buf, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void *buf, size_t n) {
  writes.push_back(n);
  if (refuse_writes) return -1;
  return __real_write(fd, buf, n);
}

namespace {

class DescriptorPrint : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    writes.clear();
    refuse_writes = false;
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string drain() {
    close(fds_[1]);
    fds_[1] = open("/dev/null", O_WRONLY);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }
  int fds_[2];
};

TEST_F(DescriptorPrint, WritesAWindowAtATime) {
  std::string text(300, 'a');
  for (int i = 0; i < 300; i += 7) text[i] = static_cast<char>('0' + i % 10);
  EXPECT_EQ(fprint(fds_[1], "%s", text.c_str()), 300);
  EXPECT_EQ(writes, (std::vector<size_t>{256, 44}));
  EXPECT_EQ(drain(), text);
}

TEST_F(DescriptorPrint, OutputThatFitsLeavesInOneWrite) {
  EXPECT_EQ(fprint(fds_[1], "%d-%s\n", 42, "x"), 5);
  EXPECT_EQ(writes, (std::vector<size_t>{5}));
  EXPECT_EQ(fprint(fds_[1], ""), 0);
  EXPECT_EQ(writes.size(), 1u); // an empty format writes nothing
  EXPECT_EQ(fprint(fds_[1], "%c", '!'), 1);
  EXPECT_EQ(writes, (std::vector<size_t>{5, 1})); // and one byte is written
  EXPECT_EQ(drain(), "42-x\n!");
}

TEST_F(DescriptorPrint, ARefusedWriteFails) {
  refuse_writes = true;
  EXPECT_EQ(fprint(fds_[1], "short"), -1); // the final write
  std::string text(600, 'b');
  EXPECT_EQ(fprint(fds_[1], "%s", text.c_str()), -1); // a write during formatting
  EXPECT_EQ(writes, (std::vector<size_t>{5, 256}));
}

TEST_F(DescriptorPrint, AFullDeviceFails) {
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(fprint(full, "%s", "hello"), -1);
  close(full);
}

TEST_F(DescriptorPrint, PrintGoesToStandardOutput) {
  int saved = dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fds_[1], 1), 1);
  int n = print("%s=%d\n", "x", 7);
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(drain(), "x=7\n");
}

} // namespace
