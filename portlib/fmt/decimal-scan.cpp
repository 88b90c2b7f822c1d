// fmtcharstod: scans a decimal floating-point number from a character source.
#include <portlib/fmt.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// The digits that scale the value and the exponent's value are counted in 64
// bits up to this bound. No source reaches it by digits (10^17 reads take
// years), so an exponent that makes up for a long run of zeros is always
// applied to the right count; an exponent written past the bound is past the
// double range for any run a source can give. Ten times the bound, and the
// sum of the two counts, stay inside 64 bits.
constexpr std::int64_t kCountLimit = 100000000000000000;

// A power of ten past this bound gives 0 or infinity for any kept digits
// (at most kKeptDigits + 1 of them), as it does at the bound itself.
constexpr int kPowerLimit = 100000;

// Significant digits kept. The exact decimal value of a point halfway
// between two doubles has at most 767 significant digits, so the digits past
// these decide the rounding only by being zero or not: one sticky digit 1
// stands for all of them.
constexpr int kKeptDigits = 800;

// Room for the kept digits, the sticky digit, 'e' and an exponent.
constexpr int kTextSize = kKeptDigits + 1 + 1 + 12;

// The first digits are gathered in an integer, not as text: 19 always fit.
constexpr int kFirstDigits = 19;

constexpr bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The nearest double to the n digits (n > 0) times 10^e, as strtod gives it
// in the C locale when rounding to nearest: the first min(n, 19) of them are
// the value first, the rest wait in text after room for those. sticky:
// nonzero digits were dropped after the kept ones.
double nearest(std::uint64_t first, char *text, int n, bool sticky, int e) {
  std::to_chars(text, text + kFirstDigits, first); // exactly min(n, 19) digits: the first is not 0
  if (sticky) {
    text[n++] = '1';
    e--;
  }
  text[n] = 'e';
  char *end = std::to_chars(text + n + 1, text + kTextSize, e).ptr;
  double d;
  // Out of range: past the largest double when the number has integer digits.
  if (std::from_chars(text, end, d).ec == std::errc::result_out_of_range) return n + e > 0 ? HUGE_VAL : 0;
  return d;
}

} // namespace

extern "C" double fmtcharstod(int (*f)(void *), void *vp) {
  int c = f(vp);
  while (c == ' ' || c == '\t') c = f(vp);

  bool neg = false;
  if (c == '-' || c == '+') {
    neg = c == '-';
    c = f(vp);
  }

  // The significant digits (leading zeros skipped), and the power of ten
  // that scales them: the value is digits × 10^(scale + exponent).
  char text[kTextSize];
  int n = 0;
  std::int64_t scale = 0;
  bool sticky = false;
  std::uint64_t first = 0; // the value of the first kFirstDigits digits
  for (; is_digit(c); c = f(vp)) {
    if (n < kFirstDigits) {
      first = first * 10 + static_cast<unsigned>(c - '0');
      n += first != 0; // leading zeros add nothing
    } else if (n < kKeptDigits) {
      text[n++] = static_cast<char>(c);
    } else {
      sticky |= c != '0';
      if (scale < kCountLimit) scale++;
    }
  }
  if (c == '.') c = f(vp);
  for (; is_digit(c); c = f(vp)) {
    if (n < kFirstDigits) {
      first = first * 10 + static_cast<unsigned>(c - '0');
      n += first != 0;
      if (scale > -kCountLimit) scale--;
    } else if (n < kKeptDigits) {
      text[n++] = static_cast<char>(c);
      if (scale > -kCountLimit) scale--;
    } else {
      sticky |= c != '0';
    }
  }

  std::int64_t exp = 0;
  bool eneg = false;
  if (c == 'e' || c == 'E') {
    c = f(vp);
    if (c == '+') {
      c = f(vp);
    } else if (c == '-') {
      eneg = true;
      c = f(vp);
    }
    for (; is_digit(c); c = f(vp)) exp = exp >= kCountLimit ? kCountLimit : exp * 10 + (c - '0');
  }

  double d = 0;
  if (n != 0) {
    std::int64_t se = scale + (eneg ? -exp : exp);
    int e = static_cast<int>(se < -kPowerLimit ? -kPowerLimit : se > kPowerLimit ? kPowerLimit : se);
#if FLT_EVAL_METHOD == 0
    // The common case: digits and power of ten both exact doubles, so the
    // one rounding of their product or quotient gives the nearest double.
    // (Not where doubles are computed wider and so rounded twice.)
    if (n <= kFirstDigits && first <= std::uint64_t{1} << 53 && e >= -22 && e <= 22) {
      double m = static_cast<double>(first);
      d = e < 0 ? m / __fmtpow10(-e) : m * __fmtpow10(e);
    } else
#endif
      d = nearest(first, text, n, sticky, e);
  }
  return neg ? -d : d;
}
