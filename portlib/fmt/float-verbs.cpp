// Floating-point verbs e E f F g G: the exact decimal digits of the double,
// rounded in the current floating-point rounding mode as the C library
// rounds them, laid out from the pieces the conversion produced.
#include "fmt-digits.h"
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zk::fmt::detail {
namespace {

// A double has at most 767 significant decimal digits and at most 1074
// digits after the point; asking to_chars for more only adds zeros, which
// are written as padding instead.
constexpr int kMaxSignificant = 800;
constexpr int kMaxFraction = 1100;

// Room kept in front of the digits: a carry's new first digit, and the
// zeros of "0.000ddd" in %g.
constexpr int kFront = 8;

// The rounded digits of a magnitude: n digits at d, then zeros owed up to
// the precision. In the scientific form d[0] is worth 10^x; in the fixed
// form the first `point` digits are the integer part (point <= 0: the value
// is below one and -point zeros follow the point before d).
struct Digits {
  char buf[1536];
  char *d;
  int n;
  int x;     // decimal exponent of d[0] (scientific form)
  int point; // digits before the point (fixed form)
  int zeros; // zeros owed after the digits
};

// What happens to the digits a conversion cuts off from a magnitude: rounded
// to nearest with ties to even, rounded away from zero when any of them is
// not zero, or dropped. The C library follows the current rounding mode, so
// with the sign upward and downward become away or cut.
enum class Tail { Nearest, Away, Cut };

#if FLT_EVAL_METHOD == 0
// Reading the mode from the control register (fegetround) takes longer than
// the rest of a short conversion. Where doubles are computed as doubles,
// three sums that the mode rounds tell it as well: a quarter and three
// quarters of a unit in the last place added to 1, and a quarter taken
// from -1. The operands are volatile so that no sum is folded at compile
// time in the default mode.
const volatile double kOne = 1.0, kQuarterUlp = 0x1p-54, kThreeQuarterUlp = 0x1.8p-53;

Tail tail_rule(bool negative) {
  double one = kOne, quarter = kQuarterUlp;
  bool quarter_up = one + quarter != one;
  if (!quarter_up && one + kThreeQuarterUlp != one) [[likely]]
    return Tail::Nearest;
  if (quarter_up) // upward
    return negative ? Tail::Cut : Tail::Away;
  if (-one - quarter != -one) // downward
    return negative ? Tail::Away : Tail::Cut;
  return Tail::Cut; // toward zero
}
#else
Tail tail_rule(bool negative) {
  int mode = std::fegetround();
  if (mode == FE_TONEAREST) [[likely]]
    return Tail::Nearest;
  switch (mode) {
  case FE_UPWARD:
    return negative ? Tail::Cut : Tail::Away;
  case FE_DOWNWARD:
    return negative ? Tail::Away : Tail::Cut;
  case FE_TOWARDZERO:
    return Tail::Cut;
  default:
    return Tail::Nearest;
  }
}
#endif

// Pads the digits of a conversion with zeros in front up to min of them.
char *zeros_before(char *first, char *end, int min) {
  while (end - first < min) *--first = '0';
  return first;
}

// The exponent suffix the C library writes, at p: e (E when upper), sign, at
// least two digits. Returns its end.
char *put_exponent(char *p, int x, bool upper) {
  *p++ = upper ? 'E' : 'e';
  *p++ = x < 0 ? '-' : '+';
  unsigned ax = static_cast<unsigned>(x < 0 ? -x : x);
  int n = ax >= 100 ? 3 : 2;
  zeros_before(digits_backwards(ax, 10, kLowerDigits, p + n), p + n, n);
  return p + n;
}

// Cuts the exact digits of out (every digit of the double, so nothing but
// zeros lies past them) to keep, adding one unit in the last place kept when
// t rounds away and a digit cut off is not zero. A carry out of all nines
// makes a new first digit: one more integer digit in the fixed form, the
// next exponent in the scientific form (where the count stays keep).
void cut_exact(Digits *out, int keep, Tail t, bool fixed) {
  char *d = out->d;
  bool inexact = std::any_of(d + keep, d + out->n, [](char c) { return c != '0'; });
  out->n = keep;
  if (!inexact || t != Tail::Away) return;
  int i = keep - 1;
  for (; i >= 0 && d[i] == '9'; i--) d[i] = '0';
  if (i >= 0) {
    d[i]++;
    return;
  }
  *--out->d = '1';
  if (fixed) {
    out->n++;
    out->point++;
  } else {
    out->x++;
  }
}

// a (positive, finite) with prec digits after the first, through to_chars:
// any value and precision.
bool chars_scientific(double a, int prec, Tail t, Digits *out) {
  int p = std::min(prec, kMaxSignificant);
  char *s = out->buf + kFront;
  // to_chars rounds to nearest only: for the other rules it writes every
  // digit of a, which the cap always covers, and the cut comes after.
  auto res = std::to_chars(s, out->buf + sizeof out->buf, a, std::chars_format::scientific,
                           t == Tail::Nearest ? p : kMaxSignificant);
  if (res.ec != std::errc()) return false;
  // "d.ddde-XX", or "de+XX" without digits after the point.
  char *mark = std::find(s, res.ptr, 'e');
  int x = 0;
  for (char *q = mark + 2; q < res.ptr; q++) x = x * 10 + (*q - '0');
  out->x = mark[1] == '-' ? -x : x;
  if (s[1] == '.') { // the first digit moves over the point
    s[1] = s[0];
    s++;
  }
  out->d = s;
  out->n = static_cast<int>(mark - s);
  out->zeros = prec - p;
  if (t != Tail::Nearest) cut_exact(out, p + 1, t, false);
  return true;
}

// a (positive, finite) with prec digits after the point, through to_chars.
bool chars_fixed(double a, int prec, Tail t, Digits *out) {
  int p = std::min(prec, kMaxFraction);
  int nfrac = t == Tail::Nearest ? p : kMaxFraction;
  char *s = out->buf + kFront;
  auto res = std::to_chars(s, out->buf + sizeof out->buf, a, std::chars_format::fixed, nfrac);
  if (res.ec != std::errc()) return false;
  // "iii.fff": the integer digits move over the point.
  int len = static_cast<int>(res.ptr - s);
  int nint = nfrac > 0 ? len - nfrac - 1 : len;
  if (nfrac > 0) {
    std::memmove(s + 1, s, static_cast<std::size_t>(nint));
    s++;
  }
  out->d = s;
  out->n = nint + nfrac;
  out->point = nint;
  out->zeros = prec - p;
  if (t != Tail::Nearest) cut_exact(out, nint + p, t, true);
  return true;
}

#if defined(__SIZEOF_INT128__)
// Exact conversions of the common cases in 128-bit integers, several times
// faster than to_chars. A double is m * 2^q; its value scaled by 10^s =
// 5^s * 2^s and rounded to an integer by the tail rule is computed exactly
// whenever the numbers fit 128 bits. Everything else goes to to_chars.
using u128 = unsigned __int128;

// Bits of v (0 for 0).
constexpr int bit_length(u128 v) {
  auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi != 0) return 128 - __builtin_clzll(hi);
  auto lo = static_cast<std::uint64_t>(v);
  return lo != 0 ? 64 - __builtin_clzll(lo) : 0;
}

constexpr int kMaxPow5 = 55; // 5^55 < 2^128

struct Powers {
  u128 five[kMaxPow5 + 1];
  int five_bits[kMaxPow5 + 1];
  u128 ten[39]; // 10^38 < 2^127
};

constexpr Powers make_powers() {
  Powers t{};
  u128 p = 1;
  for (int k = 0; k <= kMaxPow5; k++, p *= 5) {
    t.five[k] = p;
    t.five_bits[k] = bit_length(p);
  }
  p = 1;
  for (int k = 0; k <= 38; k++, p *= 10) t.ten[k] = p;
  return t;
}

constexpr Powers kPowers = make_powers();

// The bits of the least double at or above 10^k, for k from -kBoundRange to
// kBoundRange. Positive doubles order as their bits do, so a double is at
// least 10^k exactly when its bits are at least these: an exact comparison
// in integers.
constexpr int kBoundRange = 22;

struct TenBounds {
  std::uint64_t bits[2 * kBoundRange + 1];
};

constexpr TenBounds make_ten_bounds() {
  TenBounds t{};
  constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
  for (int k = -kBoundRange; k <= kBoundRange; k++) {
    u128 ten = kPowers.ten[k < 0 ? -k : k];
    int len = bit_length(ten);
    u128 m;
    int e; // the double is m * 2^e, 2^52 <= m < 2^53
    if (k >= 0) {
      // 10^k = 5^k * 2^k with 5^k < 2^53: exact.
      e = len - 53;
      m = e >= 0 ? ten >> e : ten << -e;
    } else {
      // 2^s / 10^-k lies between 2^52 and 2^53 for s = 52 + len; rounded up.
      int sh = 52 + len;
      m = ((u128{1} << sh) + ten - 1) / ten;
      e = -sh;
      if (m == kHidden << 1) {
        m = kHidden;
        e++;
      }
    }
    t.bits[k + kBoundRange] = static_cast<std::uint64_t>(e + 52 + 1023) << 52 | (static_cast<std::uint64_t>(m) - kHidden);
  }
  return t;
}

constexpr TenBounds kTenBounds = make_ten_bounds();
// 1e22 is a double; the doubles nearest 0.1 and 0.01 lie above them.
static_assert(kTenBounds.bits[kBoundRange + 22] == std::bit_cast<std::uint64_t>(1e22));
static_assert(kTenBounds.bits[kBoundRange - 1] == std::bit_cast<std::uint64_t>(0.1));
static_assert(kTenBounds.bits[kBoundRange - 2] == std::bit_cast<std::uint64_t>(0.01));

// Whether the integer d goes up by one when the fraction r / den is cut off
// behind it.
inline bool rounds_up(Tail t, u128 d, u128 r, u128 den) {
  if (t == Tail::Nearest) return r > den - r || (r == den - r && (d & 1));
  return t == Tail::Away && r != 0;
}

// num / den rounded to an integer by t. Most quotients of the common values
// fit 64 bits, where a division is one instruction instead of a library call.
inline u128 divide_rounded(u128 num, u128 den, Tail t) {
  u128 d, r;
  if (((num | den) >> 64) == 0) {
    auto n = static_cast<std::uint64_t>(num), k = static_cast<std::uint64_t>(den);
    d = n / k;
    r = n % k;
  } else {
    d = num / den;
    r = num - d * den;
  }
  return rounds_up(t, d, r, den) ? d + 1 : d;
}

// m * 2^q * 10^s rounded to an integer by t, exactly; false outside the
// range where the numbers fit 128 bits.
[[gnu::always_inline]] inline bool scaled(std::uint64_t m, int q, int s, Tail t, u128 *out) {
  int e2 = q + s;
  if (s >= 0) {
    if (s > kMaxPow5 || 64 - __builtin_clzll(m) + kPowers.five_bits[s] > 128) return false;
    u128 num = m * kPowers.five[s];
    if (e2 >= 0) {
      if (bit_length(num) + e2 > 128) return false;
      *out = num << e2;
      return true;
    }
    // Dividing by a power of two: a shift, and the bits shifted out decide.
    int sh = -e2;
    if (sh >= 128) {
      // Everything is cut, and it is below one half (num < 2^128 <= 2^(sh-1)).
      if (sh == 128) return false;
      *out = t == Tail::Away ? 1 : 0;
      return true;
    }
    u128 d = num >> sh, r = num & ((u128{1} << sh) - 1);
    *out = rounds_up(t, d, r, u128{1} << sh) ? d + 1 : d;
    return true;
  }
  int k = -s;
  if (k > kMaxPow5) return false;
  u128 den = kPowers.five[k];
  if (e2 >= 0) {
    if (64 - __builtin_clzll(m) + e2 > 128) return false;
    *out = divide_rounded(u128{m} << e2, den, t);
    return true;
  }
  if (kPowers.five_bits[k] - e2 > 127) return false;
  *out = divide_rounded(m, den << -e2, t);
  return true;
}

// Writes the decimal digits of v ending at end, at least min of them (zeros
// in front); returns the first. Past 64 bits, parts of 19 digits are split
// off.
[[gnu::always_inline]] inline char *u128_digits(char *end, u128 v, int min) {
  constexpr std::uint64_t kPart = 10000000000000000000u;
  char *d = end;
  while ((v >> 64) != 0) {
    u128 hi = v / kPart;
    auto low = static_cast<std::uint64_t>(v - hi * kPart);
    zeros_before(digits_backwards(low, 10, kLowerDigits, d), d, 19);
    d -= 19;
    v = hi;
  }
  return zeros_before(digits_backwards(static_cast<std::uint64_t>(v), 10, kLowerDigits, d), end, min);
}

// The significand m and binary exponent q of a (positive, finite, not zero):
// a = m * 2^q.
void decompose(std::uint64_t bits, std::uint64_t *m, int *q) {
  int be = static_cast<int>(bits >> 52 & 0x7FF);
  *m = bits & ((std::uint64_t{1} << 52) - 1);
  if (be == 0) {
    *q = -1074; // subnormal
  } else {
    *m |= std::uint64_t{1} << 52;
    *q = be - 1075;
  }
}

// Where the digits of the fast conversions end in the buffer: room in front
// for 39 digits and the zeros a precision adds.
constexpr int kFastEnd = 96;

// a (positive, finite, not zero) rounded by t to prec + 1 significant
// digits, in the scientific form; false outside the exact range.
bool exact_scientific(double a, int prec, Tail t, Digits *out) {
  if (prec > 37) return false;
  int P = prec + 1;
  std::uint64_t bits, m;
  std::memcpy(&bits, &a, sizeof bits);
  int q;
  decompose(bits, &m, &q);
  // floor(log10 a) is est or est + 1, as a >= 2^b with b its binary
  // exponent; the bounds above decide between them in their range (past
  // it, a too small estimate costs a second try below).
  int b = q + 63 - __builtin_clzll(m);
  int est = (b * 315653) >> 20; // floor(b * log10 2) for |b| < 2600
  int k = est + 1;
  if (k >= -kBoundRange && k <= kBoundRange) est += bits >= kTenBounds.bits[k + kBoundRange];
  u128 limit = kPowers.ten[P];
  for (int tries = 0; tries < 2; tries++, est++) {
    u128 d;
    if (!scaled(m, q, P - 1 - est, t, &d)) return false;
    if (d < kPowers.ten[P - 1]) return false; // a too large estimate, which the bounds never give
    if (d <= limit) {
      if (d == limit) { // rounding carried into a new power of ten
        d = kPowers.ten[P - 1];
        est++;
      }
      char *end = out->buf + kFastEnd;
      out->d = u128_digits(end, d, P);
      out->n = P;
      out->x = est;
      out->zeros = 0;
      return true;
    }
  }
  return false;
}

// a (positive, finite, not zero) rounded by t to prec digits after the
// point, in the fixed form; false outside the exact range.
bool exact_fixed(double a, int prec, Tail t, Digits *out) {
  std::uint64_t bits, m;
  std::memcpy(&bits, &a, sizeof bits);
  int q;
  decompose(bits, &m, &q);
  char *end = out->buf + kFastEnd;
  if (q >= 0) {
    // An integer: its digits, and zeros after the point.
    if (q > 74) return false;
    out->d = u128_digits(end, u128{m} << q, 1);
    out->n = out->point = static_cast<int>(end - out->d);
    out->zeros = prec;
    return true;
  }
  u128 d;
  if (prec > 32 || !scaled(m, q, prec, t, &d)) return false;
  out->d = u128_digits(end, d, prec + 1);
  out->n = static_cast<int>(end - out->d);
  out->point = out->n - prec;
  out->zeros = 0;
  return true;
}
#else
bool exact_scientific(double, int, Tail, Digits *) {
  return false;
}
bool exact_fixed(double, int, Tail, Digits *) {
  return false;
}
#endif

// The digits of a zero.
void zero_digits(Digits *out, int zeros) {
  out->d = out->buf + kFront;
  out->d[0] = '0';
  out->n = 1;
  out->x = 0;
  out->point = 1;
  out->zeros = zeros;
}

// a (not negative, finite) with prec digits after the first: the scientific
// form.
bool scientific(double a, int prec, Tail t, Digits *out) {
  if (a == 0) {
    zero_digits(out, prec);
    return true;
  }
  return exact_scientific(a, prec, t, out) || chars_scientific(a, prec, t, out);
}

// a (not negative, finite) with prec digits after the point: the fixed form.
bool fixed(double a, int prec, Tail t, Digits *out) {
  if (a == 0) {
    zero_digits(out, prec);
    return true;
  }
  return exact_fixed(a, prec, t, out) || chars_fixed(a, prec, t, out);
}

} // namespace

int convert_float(Fmt *f) {
  double v = va_arg(f->args, double);
  ulong fl = f->flags;
  bool upper = f->r == 'E' || f->r == 'F' || f->r == 'G';
  char style = static_cast<char>(f->r | 0x20);

  char sign = 0;
  if (std::signbit(v))
    sign = '-';
  else if (fl & FmtSign)
    sign = '+';
  else if (fl & FmtSpace)
    sign = ' ';
  NumberParts parts;
  parts.prefix = &sign;
  parts.prefix_len = sign ? 1 : 0;

  if (!std::isfinite(v)) {
    parts.digits = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    parts.ndigits = parts.min_digits = 3;
    return emit_number(f, parts);
  }

  double a = std::fabs(v);
  int prec = (fl & FmtPrec) ? f->prec : 6;
  Tail t = tail_rule(sign == '-');
  Digits c;
  bool scientific_form = style == 'e';
  if (style == 'f') {
    if (!fixed(a, prec, t, &c)) return kFailed;
  } else {
    // g: P significant digits in the scientific form, or the same digits
    // in the fixed form when the exponent X they give has P > X >= -4.
    int after_first = style == 'e' || prec == 0 ? prec : prec - 1; // P - 1
    if (!scientific(a, after_first, t, &c)) return kFailed;
    if (style == 'g') {
      scientific_form = !(after_first >= c.x && c.x >= -4);
      c.point = c.x + 1;
    }
  }

  char *frac;
  if (scientific_form) {
    parts.digits = c.d;
    parts.ndigits = 1;
    frac = c.d + 1;
  } else if (c.point > 0) {
    parts.digits = c.d;
    parts.ndigits = c.point;
    frac = c.d + c.point;
  } else { // 0.000ddd
    parts.digits = "0";
    parts.ndigits = 1;
    frac = zeros_before(c.d, c.d, -c.point);
  }
  parts.frac = frac;
  parts.nfrac = static_cast<int>(c.d + c.n - frac);
  parts.frac_zeros = c.zeros;
  if (style == 'g' && !(fl & FmtSharp)) { // trailing zeros go
    parts.frac_zeros = 0;
    while (parts.nfrac > 0 && frac[parts.nfrac - 1] == '0') parts.nfrac--;
  }
  const char *point = f->decimal ? f->decimal : ".";
  bool has_point = parts.nfrac > 0 || parts.frac_zeros > 0 || (fl & FmtSharp);
  char exp[8];
  if (scientific_form && parts.frac_zeros == 0 && !(fl & FmtApost) &&
      (!has_point || (static_cast<unsigned char>(point[0]) < Runeself && point[0] != 0 && point[1] == 0))) {
    // The common scientific form as one piece of text after the sign: the
    // first digit moves in front of the point, the exponent follows the
    // last digit kept.
    char *end = frac + parts.nfrac;
    if (has_point) {
      frac[-2] = frac[-1];
      frac[-1] = point[0];
      parts.digits = frac - 2;
    }
    parts.ndigits = static_cast<int>(put_exponent(end, c.x, upper) - parts.digits);
    parts.nfrac = 0;
  } else {
    if (has_point) parts.point = point;
    if (scientific_form) {
      parts.exp = exp;
      parts.nexp = static_cast<int>(put_exponent(exp, c.x, upper) - exp);
    }
  }
  parts.min_digits = parts.ndigits;
  if (fl & FmtApost) parts.grouping = Grouping::Locale;
  parts.zero_pad = fl & FmtZero;
  return emit_number(f, parts);
}

} // namespace zk::fmt::detail
