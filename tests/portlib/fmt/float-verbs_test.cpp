// Floating-point verbs: exact digits, C's rules for # and precision 0, the
// special values, and the record's decimal point and grouping.
#include "format-capture.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int library_conversions = 0;

// The C++ library's conversion, counted (float-verbs_test.cmake wraps it).
extern "C" std::to_chars_result __real__ZSt8to_charsPcS_dSt12chars_formati(char *, char *, double,
                                                                           std::chars_format, int);
extern "C" std::to_chars_result __wrap__ZSt8to_charsPcS_dSt12chars_formati(char *first, char *last, double v,
                                                                           std::chars_format fmt, int prec) {
  library_conversions++;
  return __real__ZSt8to_charsPcS_dSt12chars_formati(first, last, v, fmt, prec);
}

namespace {

using zk::test::CaptureSink;
using zk::test::sfmt;

TEST(FloatVerbs, PrintsExactDigits) {
  EXPECT_EQ(sfmt("%.18g", 2e25), "2.00000000000000018e+25");
  EXPECT_EQ(sfmt("%.0f", 2e25), "20000000000000001811939328");
  EXPECT_EQ(sfmt("%.20f", 0.1), "0.10000000000000000555");
  EXPECT_EQ(sfmt("%.3e|%.0e|%.0f|%.0f", 5e-324, 0.5, 0.5, 2.5), "4.941e-324|5e-01|0|2");
  EXPECT_EQ(sfmt("%f", 1.7976931348623157e308).size(), 309u + 7u);
  // Scaled by 10^32 these lie near one half and one, m * 2^-159 or
  // m * 2^-160: the last digit is decided by bits 127 or 128 places below
  // the 32nd digit.
  for (double v : {3.1e-33, 4e-33, 5.5e-33, 6e-33, 8e-33, 1.1e-32}) {
    char want[64];
    std::snprintf(want, sizeof want, "%.32f", v);
    EXPECT_EQ(sfmt("%.32f", v), want) << v;
  }
}

TEST(FloatVerbs, PrecisionsBeyondTheExactDigitsAddZeros) {
  // Past 1074 digits after the point (767 significant) a double has only
  // zeros left; C prints them too.
  for (const char *fmt : {"%.1200f", "%.1100e", "%#.1000g", "%.1000g"}) {
    for (double v : {5e-324, 1.0 / 3, 123.0}) {
      char want[2048];
      std::snprintf(want, sizeof want, fmt, v);
      EXPECT_EQ(sfmt(fmt, v), want) << fmt << " " << v;
    }
  }
}

TEST(FloatVerbs, SharpKeepsThePointAndTheZeros) {
  // C asks for P significant digits with '#', also when rounding carries
  // into a new power of ten.
  EXPECT_EQ(sfmt("%#g|%#.2G|%#.0f|%#.0e|%#.0g", 999999.5, 99.5, 1.0, 2.0, 3.0),
            "1.00000e+06|1.0E+02|1.|2.e+00|3.");
  EXPECT_EQ(sfmt("%g|%g|%g|%G", 100000.0, 1000000.0, 0.0001, 0.00001), "100000|1e+06|0.0001|1E-05");
}

TEST(FloatVerbs, SpecialValuesAsCPrintsThem) {
  EXPECT_EQ(sfmt("%f|%e|%g|%F|%E|%G", HUGE_VAL, -HUGE_VAL, __NaN(), HUGE_VAL, -HUGE_VAL, __NaN()),
            "inf|-inf|nan|INF|-INF|NAN");
  // Zero padding does not apply to them; signs and blanks do.
  EXPECT_EQ(sfmt("%06f|%+f|% f|%-6e|", HUGE_VAL, HUGE_VAL, __NaN(), -HUGE_VAL), "   inf|+inf| nan|-inf  |");
  EXPECT_EQ(sfmt("%f", -__NaN()), "-nan");
  EXPECT_EQ(sfmt("%f|%+.1e|%g", -0.0, -0.0, -0.0), "-0.000000|-0.0e+00|-0");
}

TEST(FloatVerbs, UsesTheRecordsDecimalPointAndGrouping) {
  EXPECT_EQ(sfmt("%'f|%'.2e|%'g|%'.10g", 1234567.5, 1234567.5, 1234567.5, 1234567.5),
            "1,234,567.500000|1.23e+06|1.23457e+06|1,234,567.5");
  EXPECT_EQ(sfmt("%'012.1f|%'-12.1f|", 1234.5, -1234.5), "00,001,234.5|-1,234.5    |");
  EXPECT_EQ(sfmt("%'#.0f|%'#.0e", 1234567.0, 1234567.0), "1,234,567.|1.e+06"); // a point alone after the groups

  CaptureSink<char> s(5, const_cast<char *>(","), const_cast<char *>("."), nullptr);
  int rc;
  EXPECT_EQ(s.format(&rc, "%'.2f %g %#.0f", 1234567.25, 0.5, 3.0), "1.234.567,25 0,5 3,");

  CaptureSink<Rune> r(3, const_cast<char *>("\xc2\xb7"), nullptr, nullptr); // U+00B7 as the point
  EXPECT_EQ(r.format(&rc, "%8.3f|%e", -2.5, 1.0), U"  -2\u00b7500|1\u00b7000000e+00");
  EXPECT_EQ(rc, 21);
}

// A point of one byte, the record's, in every form: the scientific one is
// laid out as one piece of text after the sign, built with the digits; the
// flags, widths, zeros owed and forms are C's. In a window that holds the
// fields and in one that does not.
TEST(FloatVerbs, OneBytePointInEveryForm) {
  const char *fmt = "%e|%#.0E|%.0e|%010.2e|%-11.1e|%+.3g|% g|%e|%#g|"
                    "%f|%012.3f|%-9.1f|%#.0f|%.10f|%f|%g|%g|%08.3g|%#.3g|%.12g|%.0f";
  auto check = [fmt](auto... args) {
    char want[512];
    std::snprintf(want, sizeof want, fmt, args...);
    for (char *p = want; *p; p++)
      if (*p == '.') *p = ',';
    std::u32string rune_want(want, want + std::strlen(want));
    for (int units : {5, 64}) {
      CaptureSink<char> s(units, const_cast<char *>(","), nullptr, nullptr);
      CaptureSink<Rune> r(units, const_cast<char *>(","), nullptr, nullptr);
      int rc;
      EXPECT_EQ(s.format(&rc, fmt, args...), want) << units;
      EXPECT_EQ(rc, static_cast<int>(std::strlen(want)));
      EXPECT_EQ(r.format(&rc, fmt, args...), rune_want) << units;
    }
  };
  check(-1234.5, 2.0, 3.0, 1.5, 2.5, 1e-5, 1e20, 1e300, 1e-7, -1234.5, 2.25, 0.5, 7.0, 1.0 / 3, 1234.0,
        0.000123456, 123.456, -0.0625, 0.001, 0.1 + 0.2, 2.5);
}

// Digits are computed by the quickest exact method that covers the value;
// whichever it is, every precision of e, f and g must give the C library's
// bytes. Values: random bit patterns, short decimals (whose digits end where
// rounding decides), exact ties, and the edges of powers of ten.
TEST(FloatVerbs, EveryPrecisionAsTheCLibrary) {
  std::uint64_t seed = 0x9E3779B97F4A7C15u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  std::vector<double> values = {0.5,
                                1.5,
                                2.5,
                                0.125,
                                0.375,
                                1e15,
                                1e16,
                                1e17,
                                1e22,
                                1e23,
                                9.5,
                                99.5,
                                999999.5,
                                9999995.0,
                                0.00001,
                                0.0001,
                                123456789012345678.0,
                                5e-324,
                                2.2250738585072014e-308,
                                1.7976931348623157e308,
                                4503599627370496.5,
                                9007199254740993.0,
                                0.1,
                                0.2,
                                0.3,
                                1.0 / 3,
                                2.0 / 3,
                                6.02214076e23};
  for (int i = 0; i < 3000; i++) {
    std::uint64_t bits = next() & 0x7FFFFFFFFFFFFFFFu;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    // Short decimals and exact binary ties at every scale.
    double k = static_cast<double>(next() % 100000);
    int e = static_cast<int>(next() % 61) - 30;
    values.push_back(k * std::pow(10.0, e));
    values.push_back((k + 0.5) * std::ldexp(1.0, static_cast<int>(next() % 40) - 20));
  }
  char want[2048], got[2048];
  for (double v : values) {
    for (double x : {v, -v}) {
      for (const char *verb : {"e", "f", "g", "E", "G"}) {
        for (int prec = 0; prec <= 20; prec += 1 + static_cast<int>(next() % 3)) {
          std::string fmt = "%." + std::to_string(prec) + verb;
          std::snprintf(want, sizeof want, fmt.c_str(), x);
          snprint(got, sizeof got, fmt.c_str(), x);
          ASSERT_STREQ(got, want) << fmt << " of " << std::hexfloat << x;
        }
      }
      std::snprintf(want, sizeof want, "%g %e %f", x, x, x);
      snprint(got, sizeof got, "%g %e %f", x, x, x);
      ASSERT_STREQ(got, want) << std::hexfloat << x;
    }
  }
}

// Integers below 2^127 (m * 2^q with q up to 74) fit the exact 128-bit
// conversion whole: it prints them, digits and zeros after the point,
// without the library's slower conversion; from 2^127 on the library's takes
// over. Both sides of the bound print as C does.
TEST(FloatVerbs, IntegersBelow2To127StayInTheExactConversion) {
  const double below[] = {std::ldexp(1.0, 126), std::ldexp(1.0, 127) - std::ldexp(1.0, 127 - 53),
                          std::ldexp(3.0, 125), std::ldexp(1.0, 80) + std::ldexp(1.0, 30),
                          std::ldexp(1.0, 52) + 1}; // the least exponent of an integer, q = 0
  const double above[] = {std::ldexp(1.0, 127), std::ldexp(1.0, 200) * 3};
  for (const char *fmt : {"%.0f", "%.3f", "%f", "%.40f"}) {
    for (double v : below) {
      char want[512];
      std::snprintf(want, sizeof want, fmt, v);
      library_conversions = 0;
      EXPECT_EQ(sfmt(fmt, v), want) << fmt;
#if defined(__SIZEOF_INT128__)
      EXPECT_EQ(library_conversions, 0) << fmt << " " << want;
#endif
    }
    for (double v : above) {
      char want[512];
      std::snprintf(want, sizeof want, fmt, v);
      EXPECT_EQ(sfmt(fmt, v), want) << fmt;
    }
  }
}

// The common conversions stay in the exact 128-bit method: the default
// precisions, %.32f, and up to 38 significant digits where the scaled
// value fits (123456.0 has 6 integer digits, so 10^32 of scaling is left),
// up to the edges of that range.
TEST(FloatVerbs, CommonConversionsStayInTheExactConversion) {
  struct Case {
    const char *fmt;
    double value;
  } const cases[] = {
      {"%e", 0.1},
      {"%f", 0.1},
      {"%g", 0.1},
      {"%e", 6.02214076e23},
      {"%.32f", 0.1},
      {"%.32f", 1.0 / 3},
      {"%.37e", 123456.0},
      {"%.38g", 123456.0},
      {"%.20e", 1.0 / 3},
      {"%.15g", 1e22},
      // More integer digits than are shown: a quotient.
      {"%g", 1234567.0},
      {"%.0e", 12345.0},
      // Nothing left of the value but what the cut decides.
      {"%.0f", 1e-30},
      // Scaled values of exactly 128 bits: m * 5^32 (2e-32), m * 5^13 << 44
      // (1.8e25, first at an exponent one too low), m << 75 divided by 5^54.
      {"%.0e", 2e-32},
      {"%.37e", 1.8e25},
      {"%.0e", 5e54},
      // The first estimate of the exponent one too low: a second try.
      {"%.0e", 1.5e-31},
      // The least double at or above 10^-22, told from the doubles below it.
      {"%.10e", 1e-22},
  };
  for (const auto &c : cases) {
    char want[512];
    std::snprintf(want, sizeof want, c.fmt, c.value);
    library_conversions = 0;
    EXPECT_EQ(sfmt(c.fmt, c.value), want) << c.fmt;
#if defined(__SIZEOF_INT128__)
    EXPECT_EQ(library_conversions, 0) << c.fmt << " " << want;
#endif
  }
}

} // namespace
