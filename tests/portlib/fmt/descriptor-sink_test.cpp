// The descriptor sink: initialisation, the flush callback and the finish
// that returns the running total.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <vector>

namespace {
std::vector<std::string> writes;
bool refuse_writes = false;
} // namespace

// Records every write of the program instead of making it (-Wl,--wrap=write).
extern "C" ssize_t __wrap_write(int, const void *buf, size_t n) {
  if (refuse_writes) return -1;
  writes.emplace_back(static_cast<const char *>(buf), n);
  return static_cast<ssize_t>(n);
}

namespace {

int format(Fmt *f, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_copy(f->args, ap);
  int n = dofmt(f, fmt);
  va_end(f->args);
  va_end(ap);
  return n;
}

class DescriptorSink : public testing::Test {
protected:
  void SetUp() override {
    writes.clear();
    refuse_writes = false;
    std::memset(&f, 0xA5, sizeof f);
    EXPECT_EQ(fmtfdinit(&f, 7, buf, 8), 0);
  }
  Fmt f;
  char buf[8];
};

TEST_F(DescriptorSink, InitialisesTheRecord) {
  EXPECT_EQ(f.runes, 0);
  EXPECT_EQ(f.start, buf);
  EXPECT_EQ(f.to, buf);
  EXPECT_EQ(f.stop, buf + 8);
  EXPECT_EQ(f.flush, __fmtFdFlush);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(f.farg), 7);
  EXPECT_EQ(f.nfmt, 0);
  EXPECT_EQ(f.flags, 0u);
  EXPECT_STREQ(f.decimal, ".");
  EXPECT_STREQ(f.thousands, ",");
  EXPECT_STREQ(f.grouping, "\3");
}

TEST_F(DescriptorSink, FinishReturnsTheRunningTotal) {
  EXPECT_EQ(__fmtFdFlush(&f), 1); // empty window: no write
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(format(&f, "%s%d", "abcdefg", 123), 10);
  EXPECT_EQ(fmtfdflush(&f), 10);
  EXPECT_EQ(fmtfdflush(&f), 10); // nothing new: no write, same total
  EXPECT_EQ(writes, (std::vector<std::string>{"abcdefg1", "23"}));
  EXPECT_EQ(format(&f, "xy"), 2);
  EXPECT_EQ(fmtfdflush(&f), 12);
}

TEST_F(DescriptorSink, AFailedWriteKeepsTheWindowForALaterFlush) {
  EXPECT_EQ(format(&f, "abc"), 3);
  refuse_writes = true;
  EXPECT_EQ(fmtfdflush(&f), -1);
  EXPECT_EQ(f.to, buf + 3);
  EXPECT_EQ(format(&f, "defghij"), -1); // needs room the sink cannot make
  refuse_writes = false;
  EXPECT_EQ(fmtfdflush(&f), 8);
  EXPECT_EQ(writes, (std::vector<std::string>{"abcdefgh"}));
}

} // namespace

namespace {

// A sink set up with no room at all cannot take what is printed: the loss is
// reported by the formatting call and again by the finish, never dropped
// with success.
TEST(DescriptorSinkWithoutRoom, ReportsTheLoss) {
  writes.clear();
  refuse_writes = false;
  Fmt f;
  char buf[1];
  fmtfdinit(&f, 7, buf, 0);
  EXPECT_EQ(format(&f, "%s %d", "abc", 42), -1);
  EXPECT_EQ(format(&f, "literal"), -1);
  EXPECT_EQ(fmtfdflush(&f), -1);
  EXPECT_EQ(fmtfdflush(&f), -1);
  EXPECT_TRUE(writes.empty());
}

} // namespace
