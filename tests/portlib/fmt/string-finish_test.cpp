// fmtstrflush, vsmprint and smprint: the finished string, and null without
// leaks on every failure.
#include <portlib/fmt.h>

#include "alloc-wrap.h"
#include "installed-verbs.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

namespace alloc = zk::test::alloc;

// The same call through the va_list form.
char *vsm(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *s = vsmprint(fmt, ap);
  va_end(ap);
  return s;
}

TEST(StringFinish, ReturnsTheTextAsANewString) {
  char *s = smprint("");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  std::free(s);

  // The result is 3 + 100 + 1 + 3 = 107 bytes, so the 32-byte first block has to grow to 64 and
  // then 128 before the text is handed over.
  std::string longer(100, 'q');
  for (auto *print : {smprint, vsm}) {
    s = print("%d:%s:\xE2\x98\xBA", 42, longer.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), "42:" + longer + ":\xE2\x98\xBA");
    std::free(s);
  }
}

TEST(StringFinish, FinishedSinkTerminatesAndHandsOverTheBlock) {
  Fmt f;
  ASSERT_EQ(fmtstrinit(&f), 0);
  ASSERT_EQ(dofmt(&f, "abc"), 3);
  char *s = fmtstrflush(&f);
  // The flush returns the sink's own block, not a copy, so this one free releases everything the
  // sink held.
  EXPECT_EQ(s, f.start);
  EXPECT_EQ(f.to, f.start);
  EXPECT_STREQ(s, "abc");
  std::free(s);
}

int failing_verb(Fmt *) {
  return -1;
}

// Each case names the zero-based malloc or realloc that fails, with -1 for none. The 200 bytes of
// "third growth" pass 64 and 128, then realloc number 2, to 256, is refused.
TEST(StringFinish, NullWithoutLeaksOnEveryFailure) {
  ASSERT_EQ(fmtinstall(0x263A, failing_verb), 0);
  std::string big(100, 'w');
  struct Case {
    const char *name;
    int fail_malloc, fail_realloc;
    std::string fmt;
  } const cases[] = {
      {"first block", 0, -1, "x"},
      {"first growth", -1, 0, big},
      {"third growth", -1, 2, big + big},
      {"engine failure", -1, -1, "abc%\xE2\x98\xBA"},
      {"engine failure after growth", -1, -1, big + "%\xE2\x98\xBA"},
  };
  for (auto *print : {smprint, vsm}) {
    for (const auto &c : cases) {
      alloc::arm(c.fail_malloc, c.fail_realloc);
      EXPECT_EQ(print(c.fmt.c_str()), nullptr) << c.name;
      alloc::disarm();
      // A null result leaves the caller nothing to free, so the print call itself must have
      // released the block, grown or not.
      EXPECT_EQ(alloc::nlive, 0) << c.name;
    }
  }
}

} // namespace
