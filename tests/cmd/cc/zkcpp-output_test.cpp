// zkcpp's output: placing lines where the line history says, also when there
// is no history at all.
#include "cc.h"
#include "zkcpp-output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

// Writes of one descriptor take nothing, with errno left at EINTR, a few
// times before they fail (the test links with --wrap=write).
static int nothing_fd = -1;
static int nothing_calls;
extern "C" ssize_t __real_write(int fd, const void *b, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void *b, size_t n) {
  if (fd != nothing_fd) return __real_write(fd, b, n);
  if (++nothing_calls > 3) {
    errno = EIO;
    return -1;
  }
  errno = EINTR;
  return 0;
}

namespace {

// What out wrote, through a temporary file.
template <typename F> std::string written(F f) {
  FILE *tmp = tmpfile();
  EXPECT_NE(tmp, nullptr);
  zk::zkcpp::Output out;
  out.fd = fileno(tmp);
  f(out);
  out.flush();
  std::string text;
  rewind(tmp);
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) text.append(buf, n);
  fclose(tmp);
  return text;
}

// With no history the lines are counted from the first placing; the
// shortcut for a history that has not changed must not take the empty one
// for a known entry.
TEST(ZkcppOutput, PlacesLinesWithoutAHistory) {
  ccinit();
  ASSERT_EQ(ehist, nullptr);
  std::string text = written([](zk::zkcpp::Output &out) {
    lineno = 1;
    out.sync(1);
    out.put('x');
    lineno = 2;
    out.newline();
    out.sync(2);
    out.put('y');
    lineno = 5;
    out.newline();
    out.sync(5);
    out.put('z');
    out.put('\n');
  });
  EXPECT_EQ(text, "# 1 \"<noname>\"\nx\ny\n\n\nz\n");
}

// Within one file the output follows the history's numbering, a #line
// included, with blank lines for short gaps and a marker for long ones.
TEST(ZkcppOutput, FollowsTheHistory) {
  ccinit();
  lineno = 1;
  linehist(const_cast<char *>("a.c"), 0);
  std::string text = written([](zk::zkcpp::Output &out) {
    out.sync(1);
    out.put('x');
    lineno = 2;
    out.newline();
    lineno = 30;
    out.sync(30);
    out.put('y');
    lineno = 31;
    out.newline();
    linehist(const_cast<char *>("a.c"), 100);
    out.sync(31);
    out.put('z');
    out.put('\n');
  });
  EXPECT_EQ(text, "# 1 \"a.c\"\nx\n# 30 \"a.c\"\ny\n# 100 \"a.c\"\nz\n");
}

// An entry added since the last placing is followed even when its line and
// offset are those of the entry that placing saw.
TEST(ZkcppOutput, FollowsAnEntryLikeTheLastOne) {
  ccinit();
  lineno = 1;
  linehist(const_cast<char *>("a.c"), 0);
  std::string text = written([](zk::zkcpp::Output &out) {
    out.sync(1);
    out.put('x');
    linehist(const_cast<char *>("b.c"), 0);
    lineno = 2;
    out.newline();
    out.sync(2);
    out.put('y');
    out.put('\n');
  });
  EXPECT_EQ(text, "# 1 \"a.c\"\nx\n# 2 \"b.c\"\ny\n");
}

// A write that takes nothing is a failure (no room), not a reason to try
// again, whatever errno says.
TEST(ZkcppOutput, AWriteThatTakesNothingFails) {
  zk::zkcpp::Output out;
  out.fd = nothing_fd = 1000;
  out.put('x');
  out.flush();
  nothing_fd = -1;
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(out.error, ENOSPC);
  EXPECT_EQ(nothing_calls, 1);
}

} // namespace
