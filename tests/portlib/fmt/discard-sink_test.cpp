// Discard sink: 32 runes fit, the 33rd fails and restarts the count.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(DiscardSink, IsARuneSinkOf32Runes) {
  Fmt f;
  EXPECT_EQ(fmtnullinit(&f), 0);
  EXPECT_EQ(f.runes, 1);
  EXPECT_EQ(static_cast<Rune *>(f.stop) - static_cast<Rune *>(f.start), 32);
  EXPECT_EQ(f.flush, __fmtnullflush);
  EXPECT_STREQ(f.decimal, ".");
}

TEST(DiscardSink, Takes32RunesAndFailsAtThe33rd) {
  Fmt f;
  fmtnullinit(&f);
  std::string text;
  for (int i = 0; i < 32; i++) text += "\xE2\x98\xBA"; // one rune, three bytes
  EXPECT_EQ(dofmt(&f, text.c_str()), 32);
  EXPECT_EQ(f.nfmt, 32);

  fmtnullinit(&f);
  EXPECT_EQ(dofmt(&f, (text + "x").c_str()), -1);
  EXPECT_EQ(f.nfmt, 0);
  // Usable again, counting from 0.
  EXPECT_EQ(fmtprint(&f, "%d", 12345), 0);
  EXPECT_EQ(f.nfmt, 5);
}

// Two threads formatting into discard sinks at once write into rooms of
// their own: no data race (run under ThreadSanitizer in the tsan preset).
TEST(DiscardSink, SinksOfTwoThreadsShareNothing) {
  auto work = [](int *total) {
    for (int i = 0; i < 2000; i++) {
      Fmt f;
      fmtnullinit(&f);
      if (fmtprint(&f, "%d %s %x", i, "discarded", i * 7) == 0) *total += f.nfmt;
    }
  };
  int a = 0, b = 0;
  std::thread ta(work, &a), tb(work, &b);
  ta.join();
  tb.join();
  EXPECT_EQ(a, b);
  EXPECT_GT(a, 0);
}

} // namespace
