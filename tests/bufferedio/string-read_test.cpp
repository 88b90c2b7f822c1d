// Brdstr: lines as heap strings, with and without the delimiter, over many buffers, without memory.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" void *__real_realloc(void *p, size_t n);

namespace {

int reallocs = 0;
int fail_realloc_at = -1; // the call (counted from 0) that fails

} // namespace

extern "C" void *__wrap_realloc(void *p, size_t n) {
  if (fail_realloc_at < 0) return __real_realloc(p, n);
  if (reallocs++ == fail_realloc_at) return nullptr;
  return __real_realloc(p, n);
}

namespace {

using biotest::Script;

// Counts Brdstr's allocations while it lives; fail_at makes that one fail.
struct AllocWatch {
  explicit AllocWatch(int fail_at = 1 << 30) {
    reallocs = 0;
    fail_realloc_at = fail_at;
  }
  ~AllocWatch() { fail_realloc_at = -1; }
};

class StringRead : public testing::Test {
protected:
  void SetUp() override {
    fd = biotest::open_null();
    ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  }
  void TearDown() override { close(fd); }
  // Brdstr's result as a string, "<null>" for null.
  std::string rdstr(int nulldelim) {
    std::unique_ptr<char, decltype(&std::free)> s(Brdstr(&b, '\n', nulldelim), &std::free);
    return s ? std::string(s.get()) : "<null>";
  }
  int fd = -1;
  Biobuf b;
};

TEST_F(StringRead, TheDelimiterIsKeptOrReplaced) {
  struct {
    int nulldelim;
    const char *first, *second;
  } cases[] = {{1, "ab", "cd"}, {0, "ab\n", "cd"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.nulldelim);
    ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
    Script s(fd);
    s.deliver("ab\ncd").eof().eof().eof();
    EXPECT_EQ(rdstr(c.nulldelim), c.first);
    EXPECT_EQ(rdstr(c.nulldelim), c.second);
    EXPECT_EQ(rdstr(c.nulldelim), "<null>");
  }
}

TEST_F(StringRead, ALineOfMoreThanTwoBuffers) {
  Script s(fd);
  std::string text;
  for (int i = 0; i < 2 * Bsize + 100; i++) text += static_cast<char>(biotest::pattern(i));
  text += "\n";
  s.deliver(text + "rest").eof();
  AllocWatch w;
  EXPECT_EQ(rdstr(0), text);
  EXPECT_EQ(reallocs, 3); // once per piece
  EXPECT_EQ(Blinelen(&b), 101);
  EXPECT_EQ(rdstr(0), "rest");
}

TEST_F(StringRead, EndOfInputWithNothingBufferedAllocatesNothing) {
  Script s(fd);
  s.eof();
  AllocWatch w;
  EXPECT_EQ(Brdstr(&b, '\n', 0), nullptr);
  EXPECT_EQ(reallocs, 0);
}

// The partial string is released (the leak checker of the asan preset
// watches this); what was taken stays taken.
TEST_F(StringRead, WithoutMemoryNullAndTheBytesStayTaken) {
  Script s(fd);
  s.deliver(std::string(Bsize, 'x') + "yz\nnext\n");
  {
    AllocWatch w(1);
    EXPECT_EQ(Brdstr(&b, '\n', 0), nullptr);
  }
  EXPECT_EQ(rdstr(0), "next\n");
}

} // namespace
