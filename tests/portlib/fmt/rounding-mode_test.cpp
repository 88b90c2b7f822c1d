// Floating-point verbs under each rounding mode: the digits cut off round up,
// down or toward zero as the C library rounds them, and to nearest with ties
// to even in the default mode.
#include "format-capture.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using zk::test::sfmt;

struct Mode {
  int mode;
  const char *name;
};
constexpr Mode kModes[] = {{FE_TONEAREST, "to nearest"},
                           {FE_UPWARD, "upward"},
                           {FE_DOWNWARD, "downward"},
                           {FE_TOWARDZERO, "toward zero"}};

const char *mode_name(int mode) {
  for (const Mode &m : kModes)
    if (m.mode == mode) return m.name;
  return "?";
}

// Sets a rounding mode for one scope; gtest's own formatting runs after it.
class RoundingScope {
public:
  explicit RoundingScope(int mode) { EXPECT_EQ(std::fesetround(mode), 0); }
  ~RoundingScope() { std::fesetround(FE_TONEAREST); }
  RoundingScope(const RoundingScope &) = delete;
  RoundingScope &operator=(const RoundingScope &) = delete;
};

// Ours and the C library's text for one double under mode.
struct Pair {
  std::string ours, c;
};

Pair both(int mode, const char *fmt, double v) {
  char want[2048];
  Pair p;
  {
    RoundingScope scope(mode);
    p.ours = sfmt(fmt, v);
    std::snprintf(want, sizeof want, fmt, v);
  }
  p.c = want;
  return p;
}

TEST(RoundingMode, CutDigitsRoundByTheModeAndTheSign) {
  // Inputs are computed here, in the default mode, not under the mode tested.
  const double third = 1.0 / 3, two_thirds = 2.0 / 3;
  struct Row {
    int mode;
    const char *fmt;
    double v;
    const char *want;
  } rows[] = {
      // Halfway: only to nearest looks at ties.
      {FE_TONEAREST, "%.0f", 2.5, "2"},
      {FE_UPWARD, "%.0f", 2.5, "3"},
      {FE_DOWNWARD, "%.0f", 2.5, "2"},
      {FE_DOWNWARD, "%.0f", -2.5, "-3"},
      {FE_UPWARD, "%.0f", -2.5, "-2"},
      {FE_TOWARDZERO, "%.0f", -3.5, "-3"},
      {FE_TOWARDZERO, "%.1e", -1.875, "-1.8e+00"},
      {FE_TONEAREST, "%.1e", -1.875, "-1.9e+00"},
      // Endless tails.
      {FE_UPWARD, "%f", third, "0.333334"},
      {FE_DOWNWARD, "%f", third, "0.333333"},
      {FE_DOWNWARD, "%f", -third, "-0.333334"},
      {FE_UPWARD, "%f", -third, "-0.333333"},
      {FE_TOWARDZERO, "%.3e", two_thirds, "6.666e-01"},
      {FE_UPWARD, "%g", two_thirds, "0.666667"},
      {FE_DOWNWARD, "%g", two_thirds, "0.666666"},
      // Across a power of ten, in each style.
      {FE_UPWARD, "%.0f", 9.9999, "10"},
      {FE_TOWARDZERO, "%.0f", 9.9999, "9"},
      {FE_UPWARD, "%.3e", 9.9999, "1.000e+01"},
      {FE_DOWNWARD, "%.3e", 9.9999, "9.999e+00"},
      {FE_UPWARD, "%g", 9.9999999, "10"},
      {FE_DOWNWARD, "%g", 9.9999999, "9.99999"},
      {FE_DOWNWARD, "%g", -9.9999999, "-10"},
      {FE_UPWARD, "%.2g", 99.1, "1e+02"},
      {FE_TOWARDZERO, "%.2G", 99.9, "99"},
      {FE_UPWARD, "%.0e", 1e23, "1e+23"}, // the double is 9.99999999999999991611392e22
      {FE_DOWNWARD, "%.0e", 1e23, "9e+22"},
      {FE_UPWARD, "%.0f", 0.1, "1"},
      {FE_UPWARD, "%.0f", -0.1, "-0"},
      {FE_DOWNWARD, "%.0f", -0.1, "-1"},
      // '#' keeps the point and the zeros of %g.
      {FE_UPWARD, "%#.0f", 0.5, "1."},
      {FE_UPWARD, "%#g", 0.0001, "0.000100001"},
      {FE_DOWNWARD, "%#g", 0.0001, "0.000100000"},
      {FE_DOWNWARD, "%g", 0.0001, "0.0001"},
      {FE_UPWARD, "%#.3g", 1.0, "1.00"},
      // Tiny and huge values, long precisions.
      {FE_UPWARD, "%.3f", 5e-324, "0.001"},
      {FE_TOWARDZERO, "%.3f", -5e-324, "-0.000"},
      {FE_UPWARD, "%.2e", 5e-324, "4.95e-324"},
      {FE_UPWARD, "%.0e", 0x1p-182, "2e-55"}, // scaled by 10^55: 5^55 fills 128 bits
      {FE_DOWNWARD, "%.3e", 1.7976931348623157e308, "1.797e+308"},
      {FE_UPWARD, "%.3e", 1.7976931348623157e308, "1.798e+308"},
      {FE_UPWARD, "%.30f", 0.1, "0.100000000000000005551115123126"},
      {FE_DOWNWARD, "%.30f", 0.1, "0.100000000000000005551115123125"},
      {FE_UPWARD, "%.17e", 0.1, "1.00000000000000006e-01"},
      // Exact values have no tail to round.
      {FE_UPWARD, "%.2f", 0.0, "0.00"},
      {FE_DOWNWARD, "%e", -0.0, "-0.000000e+00"},
      {FE_UPWARD, "%.3f", 0.125, "0.125"},
      {FE_UPWARD, "%.1f", 0.25, "0.3"},
      {FE_DOWNWARD, "%g", 100000.0, "100000"},
  };
  for (const Row &r : rows) {
    Pair p = both(r.mode, r.fmt, r.v);
    EXPECT_EQ(p.ours, r.want) << r.fmt << " of " << r.v << " " << mode_name(r.mode);
    EXPECT_EQ(p.c, r.want) << "C library: " << r.fmt << " of " << r.v << " " << mode_name(r.mode);
  }
}

TEST(RoundingMode, ModeIsReadAtEachConversion) {
  // Several conversions of one call, the mode changed between calls only.
  const double third = 1.0 / 3;
  std::string up, down;
  {
    RoundingScope scope(FE_UPWARD);
    up = sfmt("%.2f %.2e %.2g %.2f", third, third, third, -third);
  }
  {
    RoundingScope scope(FE_DOWNWARD);
    down = sfmt("%.2f %.2e %.2g %.2f", third, third, third, -third);
  }
  EXPECT_EQ(up, "0.34 3.34e-01 0.34 -0.33");
  EXPECT_EQ(down, "0.33 3.33e-01 0.33 -0.34");
  EXPECT_EQ(sfmt("%.2f", third), "0.33");
}

// Each format (at most one conversion per argument, three arguments) of each
// value and its negation, in every mode, as the C library formats it.
void expect_as_c_library(const std::vector<double> &values, const std::vector<std::string> &fmts) {
  char want[4096], got[4096];
  for (const Mode &m : kModes) {
    for (double v : values) {
      for (double x : {v, -v}) {
        for (const std::string &fmt : fmts) {
          {
            RoundingScope scope(m.mode);
            std::snprintf(want, sizeof want, fmt.c_str(), x, x, x);
            snprint(got, sizeof got, fmt.c_str(), x, x, x);
          }
          ASSERT_STREQ(got, want) << fmt << " of " << std::hexfloat << x << " " << m.name;
        }
      }
    }
  }
}

// Random bit patterns, short decimals, binary ties and quotients with endless
// decimal tails, in every style and the precisions of the fast exact range.
TEST(RoundingMode, EveryModeAsTheCLibrary) {
  std::mt19937_64 next(20261216);
  std::vector<double> values = {0.5, 2.5,  9.5,  99.5,   999999.5,
                                0.1, 1e22, 1e23, 5e-324, 1.7976931348623157e308};
  for (int i = 0; i < 200; i++) {
    std::uint64_t bits = next() & 0x7FFFFFFFFFFFFFFFu;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    double k = static_cast<double>(next() % 100000);
    values.push_back(k * std::pow(10.0, static_cast<int>(next() % 61) - 30));
    values.push_back((k + 0.5) * std::ldexp(1.0, static_cast<int>(next() % 40) - 20));
    values.push_back((k + 1) / static_cast<double>(3 + next() % 997));
  }
  std::vector<std::string> fmts;
  for (const char *verb : {"e", "f", "g", "E", "G", "#g"})
    for (int prec : {0, 1, 2, 3, 5, 6, 9, 12, 16, 17, 20, 25})
      fmts.push_back("%." + std::to_string(prec) + verb);
  fmts.push_back("%g %e %f");
  expect_as_c_library(values, fmts);
}

// Precisions past the fast exact range, up to where only zeros are left.
TEST(RoundingMode, LongPrecisionsAsTheCLibrary) {
  expect_as_c_library({1.0 / 3, 2.0 / 3, 0.1, 5e-324, 2.2250738585072014e-308, 1e300 / 7, 123456.789, 9.9999},
                      {"%.40f", "%.60e", "%.40g", "%#.50g", "%.320f", "%.700e", "%.760e", "%.766e", "%.800g",
                       "%.1073f", "%.1080f", "%.1200e"});
}

} // namespace

// The edges of the exact integer range, where the digits come from one
// method or the other: precisions around the largest exact one, integers
// from 2^52 to past 2^127 with long fractions, magnitudes at the powers of
// ten that the first digit's position is estimated from, and values so
// small that every digit of %f is cut.
TEST(RoundingMode, EdgesOfTheExactRangeAsTheCLibrary) {
  std::vector<double> values;
  for (int k = -30; k <= 30; k++) {
    double p = std::pow(10.0, k);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300)});
  }
  for (int b : {52, 53, 63, 64, 100, 126, 127, 128, 129})
    values.insert(values.end(), {std::ldexp(1.0, b), std::ldexp(1.0, b) * 1.75 - std::ldexp(1.0, b - 52)});
  values.insert(values.end(), {1e-40, 3e-300, 5e-324, 0.5e-6, 1.5e-6, 2.5e-7, 0.999999999, 9.9999995});
  std::vector<std::string> fmts;
  for (const char *verb : {"e", "g", "#g"})
    for (int prec : {18, 19, 20, 21, 30, 36, 37, 38, 39})
      fmts.push_back("%." + std::to_string(prec) + verb);
  for (int prec : {0, 6, 31, 32, 33, 40}) fmts.push_back("%." + std::to_string(prec) + "f");
  expect_as_c_library(values, fmts);
}
