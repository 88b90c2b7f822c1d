// The special doubles NaN and the infinities, made and recognised by their
// exact IEEE 754 bit patterns.
#include <portlib/fmt.h>

#include <bit>
#include <cstdint>

namespace {
// An all-ones exponent with a nonzero fraction is a NaN; with the low bit clear this would be
// kPosInf.
constexpr std::uint64_t kNaN = 0x7FF0000000000001;
constexpr std::uint64_t kPosInf = 0x7FF0000000000000;
constexpr std::uint64_t kNegInf = 0xFFF0000000000000;
constexpr std::uint64_t kExponent = 0x7FF0000000000000;
constexpr std::uint64_t kFraction = 0x000FFFFFFFFFFFFF;
} // namespace

extern "C" double __NaN(void) {
  return std::bit_cast<double>(kNaN);
}

extern "C" int __isNaN(double d) {
  auto x = std::bit_cast<std::uint64_t>(d);
  // Neither mask covers the sign bit, so NaNs of both signs match.
  return (x & kExponent) == kExponent && (x & kFraction) != 0;
}

// A sign of 0 yields positive infinity here, while __isInf takes 0 to mean either infinity.
extern "C" double __Inf(int sign) {
  return std::bit_cast<double>(sign < 0 ? kNegInf : kPosInf);
}

extern "C" int __isInf(double d, int sign) {
  auto x = std::bit_cast<std::uint64_t>(d);
  if (sign == 0) return x == kPosInf || x == kNegInf;
  return x == (sign > 0 ? kPosInf : kNegInf);
}
