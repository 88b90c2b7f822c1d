// dofmt: literal text and verbs through windows of every small size, the
// count it returns, and failure part way.
#include "format-capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zk::test::CaptureSink;

TEST(FormatDriver, OutputIsTheSameThroughAnyWindow) {
  const char *fmt = "x\xc3\xa9y %s|%5d|%-4C|%'lld|%.3f|%q%% \xe2\x98\xba\xf0\x9f\x98\x80!";
  std::string want = "x\xc3\xa9y \xe6\x97\xa5\xe6\x9c\xac|   42|\xe2\x98\xba   |1,234,567|2.500|%q% "
                     "\xe2\x98\xba\xf0\x9f\x98\x80!";
  for (int units = 4; units <= 40; units++) {
    CaptureSink<char> s(units);
    int rc;
    EXPECT_EQ(s.format(&rc, fmt, "\xe6\x97\xa5\xe6\x9c\xac", 42, 0x263A, 1234567LL, 2.5), want) << units;
    EXPECT_EQ(rc, static_cast<int>(want.size()));
    EXPECT_EQ(s.f.nfmt, rc);

    CaptureSink<Rune> r(units / 4 + 1);
    std::u32string runes = r.format(&rc, fmt, "\xe6\x97\xa5\xe6\x9c\xac", 42, 0x263A, 1234567LL, 2.5);
    EXPECT_EQ(runes, U"x\u00e9y \u65e5\u672c|   42|\u263a   |1,234,567|2.500|%q% \u263a\U0001F600!");
    EXPECT_EQ(rc, static_cast<int>(runes.size()));
  }
}

TEST(FormatDriver, ReturnsWhatThisCallAdded) {
  CaptureSink<char> s;
  int rc;
  s.format(&rc, "abc");
  EXPECT_EQ(rc, 3);
  s.format(&rc, "%d", 12345);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(s.f.nfmt, 8);
  s.format(&rc, "");
  EXPECT_EQ(rc, 0);
}

int refuse(Fmt *) {
  return 0;
}

TEST(FormatDriver, FailsWhenTheSinkCannotMakeRoom) {
  struct Case {
    const char *fmt, *kept;
  };
  for (const Case &c :
       {Case{"abcdefghij", "abcd"}, Case{"ab%sij", "abcd"}, Case{"%10s", "    "}, Case{"%s%f", "cdef"}}) {
    CaptureSink<char> s(4);
    s.f.flush = refuse;
    int rc;
    EXPECT_EQ(s.format(&rc, c.fmt, "cdefgh", 1.0), c.kept) << c.fmt; // what fit stays, counted
    EXPECT_EQ(rc, -1) << c.fmt;
    EXPECT_EQ(s.f.nfmt, 4) << c.fmt;
  }
}

} // namespace
