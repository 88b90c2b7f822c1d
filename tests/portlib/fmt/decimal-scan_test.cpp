// fmtcharstod: the scanning rules, the character it stops on, and exponents
// too large for any integer.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A character source over a string; counts the reads.
struct Source {
  std::string text;
  size_t pos = 0;
  int reads = 0;
  int last = 0;
  static int next(void *vp) {
    auto *s = static_cast<Source *>(vp);
    s->reads++;
    s->last = s->pos < s->text.size() ? static_cast<unsigned char>(s->text[s->pos++]) : -1;
    return s->last;
  }
};

double scan(Source &s) {
  return fmtcharstod(Source::next, &s);
}

struct ScanCase {
  const char *text;
  double want;
  int stop; // the last character read, -1 for the end
};

TEST(DecimalScan, ScansAndStopsAfterTheFirstForeignCharacter) {
  const ScanCase cases[] = {
      {"  -12.5e-1x", -1.25, 'x'},
      {"\t7 ", 7, ' '},
      {"\n5", 0, '\n'}, // only blanks and tabs are skipped
      {".5", 0.5, -1},
      {"5.", 5, -1},
      {"1E+3", 1000, -1},
      {"25e-1", 2.5, -1},
      {"1.5e", 1.5, -1}, // the mark without digits is used up
      {"1.5e-x", 1.5, 'x'},
      {"+-3", 0, '-'}, // one sign only
      {"0.1", 1.0 / 10, -1},
      {"000123", 123, -1},
      {"nan", 0, 'n'}, // words are not numbers
      {"1e400", HUGE_VAL, -1},
      {"1e-400", 0, -1},
  };
  for (const auto &c : cases) {
    Source s{c.text};
    EXPECT_EQ(scan(s), c.want) << c.text;
    EXPECT_EQ(s.last, c.stop) << c.text;
    EXPECT_EQ(s.reads, static_cast<int>(s.pos) + (c.stop < 0 ? 1 : 0)) << c.text; // no read after the stop
  }
}

TEST(DecimalScan, ALoneMinusGivesNegativeZero) {
  Source s{"-"};
  double d = scan(s);
  EXPECT_EQ(d, 0);
  EXPECT_TRUE(std::signbit(d));
}

TEST(DecimalScan, HugeExponentsSaturate) {
  // Exponent digits far past any int: no overflow, just the limit values.
  Source big{"1e99999999999999999999"};
  EXPECT_EQ(scan(big), HUGE_VAL);
  Source small{"-1e-99999999999999999999"};
  double d = scan(small);
  EXPECT_EQ(d, 0);
  EXPECT_TRUE(std::signbit(d));
  Source zero{"0e99999999999999999999"};
  EXPECT_EQ(scan(zero), 0); // zero stays zero, not 0 times infinity
  // Many digits after the point with a large positive exponent.
  Source mixed{"0." + std::string(400, '0') + "1e401"};
  EXPECT_EQ(scan(mixed), 1);
}

} // namespace
