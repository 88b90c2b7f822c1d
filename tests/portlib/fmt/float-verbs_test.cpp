// Floating-point verbs: exact digits, C's rules for # and precision 0, the
// special values, and the record's decimal point and grouping.
#include "format-capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using zk::test::CaptureSink;
using zk::test::sfmt;

TEST(FloatVerbs, PrintsExactDigits) {
  EXPECT_EQ(sfmt("%.18g", 2e25), "2.00000000000000018e+25");
  EXPECT_EQ(sfmt("%.0f", 2e25), "20000000000000001811939328");
  EXPECT_EQ(sfmt("%.20f", 0.1), "0.10000000000000000555");
  EXPECT_EQ(sfmt("%.3e|%.0e|%.0f|%.0f", 5e-324, 0.5, 0.5, 2.5), "4.941e-324|5e-01|0|2");
  EXPECT_EQ(sfmt("%f", 1.7976931348623157e308).size(), 309u + 7u);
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

  CaptureSink<char> s(5, const_cast<char *>(","), const_cast<char *>("."), nullptr);
  int rc;
  EXPECT_EQ(s.format(&rc, "%'.2f %g %#.0f", 1234567.25, 0.5, 3.0), "1.234.567,25 0,5 3,");

  CaptureSink<Rune> r(3, const_cast<char *>("\xc2\xb7"), nullptr, nullptr); // U+00B7 as the point
  EXPECT_EQ(r.format(&rc, "%8.3f|%e", -2.5, 1.0), U"  -2\u00b7500|1\u00b7000000e+00");
  EXPECT_EQ(rc, 21);
}

} // namespace
