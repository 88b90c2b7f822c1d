// NaN and the infinities by their exact bit patterns.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

double from_bits(std::uint64_t x) {
  return std::bit_cast<double>(x);
}

TEST(FloatSpecials, MakesTheExactPatterns) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  // A double returned in the 387's register is loaded there, which sets the
  // quiet bit of a signalling NaN: the value arrives as 0x7FF8000000000001.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(__NaN()) & ~0x0008000000000000u, 0x7FF0000000000001u);
#else
  EXPECT_EQ(std::bit_cast<std::uint64_t>(__NaN()), 0x7FF0000000000001u);
#endif
  EXPECT_EQ(std::bit_cast<std::uint64_t>(__Inf(1)), 0x7FF0000000000000u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(__Inf(0)), 0x7FF0000000000000u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(__Inf(-5)), 0xFFF0000000000000u);
}

TEST(FloatSpecials, RecognisesThem) {
  EXPECT_EQ(__isNaN(__NaN()), 1);
  EXPECT_EQ(__isNaN(from_bits(0xFFF0000000000001)), 1); // sign ignored
  EXPECT_EQ(__isNaN(from_bits(0x7FF8000000000000)), 1);
  EXPECT_EQ(__isNaN(__Inf(1)), 0);
  EXPECT_EQ(__isNaN(1.0), 0);
  for (int s : {-1, 0, 1}) EXPECT_EQ(__isInf(__NaN(), s), 0) << s;
  EXPECT_EQ(__isInf(__Inf(-1), 1), 0);
  EXPECT_EQ(__isInf(__Inf(-1), 0), 1);
  EXPECT_EQ(__isInf(__Inf(1), 0), 1);
  EXPECT_EQ(__isInf(__Inf(-1), -1), 1);
  EXPECT_EQ(__isInf(__Inf(1), -1), 0);
  EXPECT_EQ(__isInf(__Inf(1), 1), 1);
  EXPECT_EQ(__isInf(1e308, 0), 0);
}

} // namespace
