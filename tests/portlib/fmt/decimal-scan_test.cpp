// fmtcharstod: the scanning rules, the character it stops on, exponents too
// large for any integer, and values exact as strtod gives them.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

int library_conversions = 0;

// The C++ library's conversion, counted (decimal-scan_test.cmake wraps it).
extern "C" std::from_chars_result
__real__ZSt10from_charsPKcS0_RdSt12chars_format(const char *, const char *, double &, std::chars_format);
extern "C" std::from_chars_result __wrap__ZSt10from_charsPKcS0_RdSt12chars_format(const char *first,
                                                                                  const char *last, double &v,
                                                                                  std::chars_format fmt) {
  library_conversions++;
  return __real__ZSt10from_charsPKcS0_RdSt12chars_format(first, last, v, fmt);
}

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

// A source of head, then count copies of one character, then tail, made as
// it is read: a run of a hundred million zeros is never stored.
struct RunSource {
  const char *head;
  long long count;
  char fill;
  const char *tail;
  static int next(void *vp) {
    auto *s = static_cast<RunSource *>(vp);
    if (*s->head != 0) return static_cast<unsigned char>(*s->head++);
    if (s->count > 0) {
      s->count--;
      return s->fill;
    }
    return *s->tail != 0 ? static_cast<unsigned char>(*s->tail++) : -1;
  }
};

TEST(DecimalScan, AnExponentMakesUpForAnyRunOfZeros) {
  // Past a hundred million digits that scale the value (zeros after the
  // point, or integer digits past those kept), the count is still the exact
  // one the exponent is set against. Each row reads 10^8 characters.
  const long long run = 100000000;
  struct Case {
    RunSource src;
    double want;
  } const cases[] = {
      {{"0.", run, '0', "12345678901234567890123e100000001"}, 1.2345678901234567890123},
      {{"-25", run + 1000, '0', ".5e-100001001"}, -2.5},
  };
  for (const auto &c : cases) {
    RunSource s = c.src;
    EXPECT_EQ(fmtcharstod(RunSource::next, &s), c.want) << c.src.head << " " << c.src.count << " " << c.src.tail;
  }
}

uint64_t bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// The double strtod gives for text, the same bits expected of the scan.
void expect_as_strtod(const std::string &text) {
  Source s{text};
  double got = scan(s);
  double want = std::strtod(text.c_str(), nullptr);
  EXPECT_EQ(bits(got), bits(want)) << text << ": " << got << " vs " << want;
}

TEST(DecimalScan, GivesTheNearestDouble) {
  const char *cases[] = {
      "2500e-311",               // the one power of ten, 1e311, is past the range
      "2.2250738585072014e-308", // DBL_MIN
      "2.2250738585072011e-308", // just below it: subnormal
      "123456e-312",
      "1e-320",
      "4.9406564584124654e-324", // the least subnormal
      "2.4703282292062327e-324", // below half of it: zero
      "2.4703282292062328e-324", // above half of it: the least subnormal
      "1.7976931348623157e308",  // DBL_MAX
      "1.7976931348623158e308",  // rounds down to it
      "1.7976931348623159e308",  // rounds up past it: infinity
      "9007199254740993",        // 2^53 + 1: halfway, to even
      "9007199254740995",        // halfway, to even (up)
      "0.1",
      "0.3",
      "123456789012345678901234567890",
      "3.141592653589793238462643383279",
      "8.98846567431158e307",
      "5e-324",
      "7e-324",
      "1.5e-323",
  };
  for (const char *c : cases) expect_as_strtod(c);
}

// Up to 2^53 and 10^22 both digits and power of ten are exact doubles, and
// one multiplication or division gives the nearest double; past either
// bound the library's conversion does. Both sides of each bound are
// nearest (where doubles are computed wider, every text goes to the library).
TEST(DecimalScan, ExactOperandsNeedNoLibraryConversion) {
  struct Case {
    const char *text;
    bool exact;
  } const cases[] = {
      {"1.5", true},
      {"9007199254740992", true}, // 2^53
      {"9007199254740993", false},
      {"900719925474099.2e1", true},
      {"1e22", true},
      {"1e23", false},
      {"1e-22", true},
      {"1e-23", false},
      {"0.0000000000000000000001", true}, // 10^-22 written out
      {"1234567890123456789", false},     // 19 digits, above 2^53
  };
  for (const auto &c : cases) {
    Source s{c.text};
    library_conversions = 0;
    EXPECT_EQ(scan(s), std::strtod(c.text, nullptr)) << c.text;
#if FLT_EVAL_METHOD == 0
    EXPECT_EQ(library_conversions, c.exact ? 0 : 1) << c.text;
#endif
  }
}

TEST(DecimalScan, DigitsPastWhatDecidesTheRoundingStillCount) {
  // The exact halfway point between 1 and the next double, followed by many
  // zeros (still halfway: to even, 1) or by a 1 far out (above: up).
  std::string half = "1.00000000000000011102230246251565404236316680908203125";
  expect_as_strtod(half);
  expect_as_strtod(half + std::string(1000, '0'));
  expect_as_strtod(half + std::string(1000, '0') + "1");
  expect_as_strtod(std::string(900, '0') + half + std::string(900, '0') + "1e-3");
  // Many integer digits: the dropped ones still scale the value, and only
  // nonzero ones move it off the halfway point.
  expect_as_strtod(std::string(1000, '1') + "e-800");
  std::string half_digits = "1" + half.substr(2);
  expect_as_strtod(half_digits + std::string(1000, '0') + "e-1053");
  expect_as_strtod(half_digits + std::string(1000, '0') + "1e-1054");
  expect_as_strtod(std::string(1000, '9') + ".9e-1000");
  // Halfway between DBL_MAX and the next power of two: to even is up, and
  // so infinity; a little below it, DBL_MAX.
  std::string max_half =
      "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587"
      "207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711"
      "531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093"
      "042880177904174497792";
  expect_as_strtod(max_half);
  expect_as_strtod(max_half.substr(0, max_half.size() - 1) + "1.99999999999999999999");
}

// Random doubles of every magnitude, printed with %.17g by the library and
// read back, give the same double.
TEST(DecimalScan, SeventeenDigitsReadBackExactly) {
  std::mt19937_64 rng(20261218);
  char buf[64];
  for (int i = 0; i < 20000; i++) {
    uint64_t u = rng();
    double d;
    std::memcpy(&d, &u, sizeof d);
    if (!std::isfinite(d)) continue;
    snprint(buf, sizeof buf, "%.17g", d);
    Source s{buf};
    double back = scan(s);
    ASSERT_EQ(bits(back), bits(d)) << buf;
  }
}

// Random decimal texts of the shapes people write: a sign, integer digits, a
// point, fraction digits, an exponent with or without a sign; short and long
// digit strings, leading zeros, exponents near the ends of the range.
TEST(DecimalScan, RandomTextsAsStrtod) {
  std::mt19937 rng(42);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto digits = [&](int n) {
    std::string t;
    int zeros = pick(4) == 0 ? pick(30) : 0;
    t.append(static_cast<size_t>(zeros), '0');
    for (int i = 0; i < n; i++) t += static_cast<char>('0' + pick(10));
    return t;
  };
  auto length = [&] {
    switch (pick(4)) {
    case 0:
      return pick(4);
    case 1:
      return pick(20);
    case 2:
      return 15 + pick(5);
    default:
      return pick(900);
    }
  };
  for (int i = 0; i < 20000; i++) {
    std::string t;
    t.append(static_cast<size_t>(pick(3)), pick(2) ? ' ' : '\t');
    if (int s = pick(3)) t += s == 1 ? '-' : '+';
    std::string in = digits(length()), frac;
    bool point = pick(2);
    if (point) frac = digits(length());
    if (in.empty() && frac.empty()) in = "7";
    t += in;
    if (point) t += "." + frac;
    if (pick(3)) {
      t += pick(2) ? 'e' : 'E';
      if (int s = pick(3)) t += s == 1 ? '-' : '+';
      int e = pick(3) == 0 ? pick(20) : 280 + pick(60);
      t += std::to_string(e);
    }
    SCOPED_TRACE(t);
    expect_as_strtod(t);
    if (HasFailure()) return;
  }
}

} // namespace
