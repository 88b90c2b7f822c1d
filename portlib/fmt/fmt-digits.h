// Digit generation shared by the integer verbs and the driver's fast path.
#ifndef ZK_PORTLIB_FMT_FMT_DIGITS_H
#define ZK_PORTLIB_FMT_FMT_DIGITS_H

#include <portlib/portlib.h>

#include <cstdint>
#include <cstring>

namespace zk::fmt::detail {

// "00" to "99": decimal digits are produced two at a time.
inline constexpr char kDigitPairs[] = "00010203040506070809"
                                      "10111213141516171819"
                                      "20212223242526272829"
                                      "30313233343536373839"
                                      "40414243444546474849"
                                      "50515253545556575859"
                                      "60616263646566676869"
                                      "70717273747576777879"
                                      "80818283848586878889"
                                      "90919293949596979899";

inline constexpr char kLowerDigits[] = "0123456789abcdef";
inline constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Decimal digits of v (1 for 0).
inline int decimal_count(std::uint32_t v) {
  static constexpr std::uint32_t kPowers[] = {0,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  // log10 from the bit length, then one comparison to correct it.
  int t = (32 - __builtin_clz(v | 1)) * 1233 >> 12;
  return t + 1 - (v < kPowers[t]);
}

// Decimal digits of a 64-bit v (1 for 0).
inline int decimal_count(uvlong v) {
  if (v <= 0xFFFFFFFFu) return decimal_count(static_cast<std::uint32_t>(v));
  static constexpr uvlong kPowers[] = {
      0,
      10,
      100,
      1000,
      10000,
      100000,
      1000000,
      10000000,
      100000000,
      1000000000,
      10000000000,
      100000000000,
      1000000000000,
      10000000000000,
      100000000000000,
      1000000000000000,
      10000000000000000,
      100000000000000000,
      1000000000000000000,
      10000000000000000000u,
  };
  int t = (64 - __builtin_clzll(v)) * 1233 >> 12;
  return t + 1 - (v < kPowers[t]);
}

// Hexadecimal digits of v (1 for 0).
inline int hex_count(uvlong v) {
  return (64 - __builtin_clzll(v | 1) + 3) / 4;
}

// Writes the decimal digits of v backwards, ending at end; returns the first.
// Four digits are split off per division so that the pairs of one group are
// computed while the next division runs.
inline char *decimal_backwards(std::uint32_t v, char *end) {
  char *d = end;
  while (v >= 10000) {
    std::uint32_t r = v % 10000;
    v /= 10000;
    d -= 4;
    std::memcpy(d, kDigitPairs + 2 * (r / 100), 2);
    std::memcpy(d + 2, kDigitPairs + 2 * (r % 100), 2);
  }
  if (v >= 100) {
    std::uint32_t r = v % 100;
    v /= 100;
    d -= 2;
    std::memcpy(d, kDigitPairs + 2 * r, 2);
  }
  if (v >= 10) {
    d -= 2;
    std::memcpy(d, kDigitPairs + 2 * v, 2);
  } else {
    *--d = static_cast<char>('0' + v);
  }
  return d;
}

// The digits of v in a power-of-two base (1 << shift) backwards, ending at end.
template <class T> inline char *pow2_backwards(T v, unsigned shift, const char *digitset, char *end) {
  char *d = end;
  T mask = (T{1} << shift) - 1;
  do {
    *--d = digitset[v & mask];
    v >>= shift;
  } while (v != 0);
  return d;
}

// Exactly nine decimal digits of v < 10^9, zeros in front, backwards ending
// at end: the lower parts of a 64-bit number, which keep their zeros.
inline char *nine_digits_backwards(std::uint32_t v, char *end) {
  char *d = end;
  for (int i = 0; i < 2; i++) {
    std::uint32_t r = v % 10000;
    v /= 10000;
    d -= 4;
    std::memcpy(d, kDigitPairs + 2 * (r / 100), 2);
    std::memcpy(d + 2, kDigitPairs + 2 * (r % 100), 2);
  }
  *--d = static_cast<char>('0' + v);
  return d;
}

// The digits of v in base (2, 8, 10 or 16) backwards, ending at end. A 64-bit
// decimal is cut into parts of nine digits that are converted in 32 bits,
// which on 386 and ARM keeps 64-bit division (a library call) to one per part.
inline char *digits_backwards(uvlong v, unsigned base, const char *digitset, char *end) {
  if (base == 10) {
    char *d = end;
    while (v > 0xFFFFFFFFu) {
      d = nine_digits_backwards(static_cast<std::uint32_t>(v % 1000000000u), d);
      v /= 1000000000u;
    }
    return decimal_backwards(static_cast<std::uint32_t>(v), d);
  }
  return pow2_backwards(v, base == 16 ? 4 : base == 8 ? 3 : 1, digitset, end);
}

} // namespace zk::fmt::detail

#endif
