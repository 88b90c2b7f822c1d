// fmtcharstod: scans a decimal floating-point number from a character source.
#include <portlib/fmt.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Exponent digits and digits after the point are counted up to this bound
// and no further: any decimal exponent past the double range gives the same
// result, and the sums of counts below can never overflow an int.
constexpr int kCountLimit = 100000000;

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
  int scale = 0;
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

  int exp = 0;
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
    int e = scale + (eneg ? -exp : exp);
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
