// __fmtpow10: every power of ten a double holds, infinity past them.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

TEST(PowerOfTen, NearestDoublesThenInfinity) {
  EXPECT_EQ(__fmtpow10(0), 1.0);
  EXPECT_EQ(__fmtpow10(22), 1e22);
  EXPECT_EQ(__fmtpow10(23), 1e23); // the nearest double, not 1e22 * 10
  EXPECT_EQ(__fmtpow10(308), 1e308);
  EXPECT_EQ(__fmtpow10(309), HUGE_VAL);
  EXPECT_EQ(__fmtpow10(2147483647), HUGE_VAL);
  // Below 0, outside the contract: the reciprocal, never a read outside the table.
  EXPECT_DOUBLE_EQ(__fmtpow10(-1), 1.0 / 10); // x87 may round the quotient twice
  EXPECT_DOUBLE_EQ(__fmtpow10(-308), 1.0 / 1e308);
  EXPECT_EQ(__fmtpow10(-309), 0.0);
  EXPECT_EQ(__fmtpow10(-2147483647 - 1), 0.0);
  for (int n = 0; n <= 308; n++)
    EXPECT_EQ(__fmtpow10(n), std::strtod(("1e" + std::to_string(n)).c_str(), nullptr)) << n;
}

} // namespace
