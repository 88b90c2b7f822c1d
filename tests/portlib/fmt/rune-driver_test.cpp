// dorfmt into rune sinks, byte sinks and a growing string sink.
#include <portlib/fmt.h>

#include "recording-sink.h"
#include "installed-verbs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using zk::test::RecordingSink;

// Runs dorfmt with the given arguments on the sink's record.
int rfmt(Fmt *f, const char32_t *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The record owns its argument list: verbs take their arguments from f->args, so the list is
  // copied in before dorfmt runs, and the copy needs a va_end of its own besides the one for args.
  va_copy(f->args, args);
  int n = dorfmt(f, reinterpret_cast<const Rune *>(fmt));
  va_end(f->args);
  va_end(args);
  return n;
}

TEST(RuneDriver, CopiesLiteralTextAndCountsUnitsOfTheSink) {
  RecordingSink<Rune> r(4); // small window: several flushes along the way
  EXPECT_EQ(rfmt(&r.f, U""), 0);
  EXPECT_EQ(rfmt(&r.f, U"h\u00e9\u263a, world"), 10);
  EXPECT_EQ(r.all(), U"h\u00e9\u263a, world");

  RecordingSink<char> b(4);
  EXPECT_EQ(rfmt(&b.f, U""), 0);
  // The return value counts units of the sink, not of the format: the same ten runes make 1 + 2 +
  // 3 + 7 = 13 bytes here.
  EXPECT_EQ(rfmt(&b.f, U"h\u00e9\u263a, world"), 13);
  EXPECT_EQ(b.all(), "h\xC3\xA9\xE2\x98\xBA, world");
  EXPECT_EQ(b.f.nfmt, 13);
}

TEST(RuneDriver, CountsTheVerbsOutputToo) {
  RecordingSink<Rune> r(3);
  r.prefill(1); // counted before the call, not by it
  EXPECT_EQ(rfmt(&r.f, U"[%d|%s]\u263a", 12345, "\xC3\xA9t\xC3\xA9"), 12);
  EXPECT_EQ(r.all().substr(1), U"[12345|\u00e9t\u00e9]\u263a");
  EXPECT_EQ(r.f.nfmt, 13);

  RecordingSink<char> b(5);
  EXPECT_EQ(rfmt(&b.f, U"%2$s-%1$d\u00e9", 7, "ab"), 6);
  EXPECT_EQ(b.all(), "ab-7\xC3\xA9");
  // Argument 1 is a double: the positions are typed from the Rune format.
  EXPECT_EQ(rfmt(&b.f, U"%2$d %1$.1f", 2.5, 7), 5);
  EXPECT_EQ(b.all(), "ab-7\xC3\xA9" "7 2.5");
}

TEST(RuneDriver, VerbLandsInTheGrownStringBlockAfterTheLiteral) {
  Fmt f;
  ASSERT_EQ(fmtstrinit(&f), 0);
  std::u32string fmt(40, U'\u00e9'); // 80 bytes: the block grows twice
  fmt += U"%d!";
  // 80 bytes of literal, three for -42 and one for the final mark. Growth may move the block, so
  // the verb must write at the record's current position, not at one remembered from before.
  EXPECT_EQ(rfmt(&f, fmt.c_str(), -42), 84);
  char *s = fmtstrflush(&f);
  ASSERT_NE(s, nullptr);
  std::string want;
  for (int i = 0; i < 40; i++) want += "\xC3\xA9";
  EXPECT_EQ(std::string(s), want + "-42!");
  std::free(s);
}

int failing_verb(Fmt *) {
  return -1;
}

TEST(RuneDriver, DispatcherFailureKeepsTheLiteralText) {
  ASSERT_EQ(fmtinstall(0x263A, failing_verb), 0);
  RecordingSink<Rune> r(8);
  // The failure ends the run, so "cd" is never written, but what came before the verb stays in the
  // window and in the count.
  EXPECT_EQ(rfmt(&r.f, U"ab%\u263acd"), -1);
  EXPECT_EQ(r.all(), U"ab");
  EXPECT_EQ(r.f.nfmt, 2);
}

TEST(RuneDriver, FailsWhenTheSinkCannotMakeRoom) {
  RecordingSink<char> b(2);
  b.refuse = true;
  // Two bytes fill the window; the third needs a flush, which is refused.
  EXPECT_EQ(rfmt(&b.f, U"abc"), -1);
  EXPECT_EQ(b.all(), "ab");
  EXPECT_EQ(b.f.nfmt, 2);
}

} // namespace
