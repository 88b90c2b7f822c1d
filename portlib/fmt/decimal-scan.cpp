// fmtcharstod: scans a decimal floating-point number from a character source.
#include <portlib/fmt.h>

#include <cfloat>

namespace {

// Exponent digits and digits after the point are counted up to this bound
// and no further: any decimal exponent past the double range gives the same
// result, and exp - dig below can never overflow an int.
constexpr int kCountLimit = 100000000;

constexpr bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Rounds to double. Where doubles are computed in wider registers (the 387
// unit of i386) a store is what rounds them; every step of the scan is
// rounded so that all targets give the same result.
inline double to_double(double x) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
  volatile double v = x;
  return v;
#else
  return x;
#endif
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

  double num = 0;
  for (; is_digit(c); c = f(vp)) num = to_double(num * 10 + (c - '0'));
  if (c == '.') c = f(vp);
  int dig = 0;
  for (; is_digit(c); c = f(vp)) {
    num = to_double(num * 10 + (c - '0'));
    if (dig < kCountLimit) dig++;
  }

  int exp = 0;
  bool eneg = false;
  if (c == 'e' || c == 'E') {
    c = f(vp);
    if (c == '+') {
      c = f(vp);
    } else if (c == '-') {
      eneg = true;
      dig = -dig;
      c = f(vp);
    }
    for (; is_digit(c); c = f(vp)) exp = exp >= kCountLimit ? kCountLimit : exp * 10 + (c - '0');
  }

  exp -= dig;
  if (exp < 0) {
    exp = -exp;
    eneg = !eneg;
  }
  // Zero stays zero whatever the exponent (0 times infinity would be NaN).
  if (num != 0) {
    double p = __fmtpow10(exp);
    num = to_double(eneg ? num / p : num * p);
  }
  return neg ? -num : num;
}
