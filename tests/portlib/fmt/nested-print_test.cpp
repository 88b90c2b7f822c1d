// fmtvprint inside a verb handler: output in the same sink, the verb's state
// and argument list kept.
#include <portlib/fmt.h>

#include "installed-verbs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Seen {
  int width, prec;
  ulong flags;
  int result;
} seen;

// Verb Z: prints its int argument through a nested format with widths of its
// own, then reports the state it finds afterwards.
int nested_verb(Fmt *f) {
  int v = va_arg(f->args, int);
  int width = f->width, prec = f->prec;
  ulong flags = f->flags;
  seen.result = fmtprint(f, "<%-4d|%07.3f|%s>", v, 2.5, "in");
  seen.width = f->width - width;
  seen.prec = f->prec - prec;
  seen.flags = f->flags ^ flags;
  return seen.result;
}

class NestedPrint : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(fmtinstall('Z', nested_verb), 0); }
};

TEST_F(NestedPrint, WritesIntoTheSameSinkAndRestoresTheVerbState) {
  seen = {};
  char *s = smprint("[%-9.4Z] %d %s", 7, 42, "after");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "[<7   |002.500|in>] 42 after");
  EXPECT_EQ(seen.result, 0);
  EXPECT_EQ(seen.width, 0);
  EXPECT_EQ(seen.prec, 0);
  EXPECT_EQ(seen.flags, 0u);
  std::free(s);
}

TEST_F(NestedPrint, CountsNestedOutputInTheRecord) {
  Fmt f;
  ASSERT_EQ(fmtstrinit(&f), 0);
  EXPECT_EQ(fmtprint(&f, "%s-%d", "ab", 9), 0);
  EXPECT_EQ(f.nfmt, 4);
  char *s = fmtstrflush(&f);
  EXPECT_STREQ(s, "ab-9");
  std::free(s);
}

TEST_F(NestedPrint, PassesOnTheEnginesFailure) {
  seen = {};
  char buf[8];
  seprint(buf, buf + sizeof buf, "%Z", 1);
  EXPECT_LT(seen.result, 0) << "the nested output did not fit";
  EXPECT_EQ(seen.width, 0);
  EXPECT_EQ(seen.flags, 0u);
}

} // namespace
