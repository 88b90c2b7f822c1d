// Floating-point verbs e E f F g G, exact through std::to_chars, rounded in
// the current floating-point rounding mode as the C library rounds them.
#include "fmt-digits.h"
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <algorithm>
#include <cfenv>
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

struct Converted {
  char buf[1536];
  int len = 0;
  int extra_zeros = 0; // zeros owed after the digits to reach the precision
};

// What happens to the digits a conversion cuts off from a magnitude: rounded
// to nearest with ties to even, rounded away from zero when any of them is
// not zero, or dropped. The C library follows the current rounding mode, so
// with the sign upward and downward become away or cut.
enum class Tail { Nearest, Away, Cut };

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

// Writes the decimal digits of v ending at end, at least min of them (zeros
// in front); returns the first.
char *decimal_at_least(char *end, std::uint64_t v, int min) {
  char *d = digits_backwards(v, 10, kLowerDigits, end);
  while (end - d < min) *--d = '0';
  return d;
}

// The exponent suffix the C library writes, at p: e, sign, at least two
// digits. Returns its end.
char *put_exponent(char *p, int x) {
  *p++ = 'e';
  *p++ = x < 0 ? '-' : '+';
  unsigned ax = static_cast<unsigned>(x < 0 ? -x : x);
  int n = ax >= 100 ? 3 : 2;
  decimal_at_least(p + n, ax, n);
  return p + n;
}

#if defined(__SIZEOF_INT128__)
// Exact conversions of the common cases in 128-bit integers, several times
// faster than to_chars with a precision. A double is m * 2^q; its value
// scaled by 10^s and rounded to an integer (ties to even, as the C library
// rounds) is computed exactly whenever the scaled numbers fit 128 bits and
// the result fits 64. Everything else goes to to_chars.
using u128 = unsigned __int128;

constexpr int kMaxScale = 22; // m * 10^22 < 2^53 * 2^74 fits 128 bits

constexpr u128 power_of_ten(int k) {
  u128 r = 1;
  while (k-- > 0) r *= 10;
  return r;
}

struct Powers {
  u128 p[39];
};

constexpr Powers make_powers() {
  Powers t{};
  for (int k = 0; k <= 38; k++) t.p[k] = power_of_ten(k);
  return t;
}

constexpr Powers kPow10 = make_powers();

// Whether the integer d goes up by one when the fraction r / (2 * half) is
// cut off behind it.
inline bool rounds_up(Tail t, u128 d, u128 r, u128 half) {
  if (t == Tail::Nearest) return r > half || (r == half && (d & 1));
  return t == Tail::Away && r != 0;
}

// Bits of v (0 for 0).
inline int bit_length(u128 v) {
  auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi != 0) return 128 - __builtin_clzll(hi);
  auto lo = static_cast<std::uint64_t>(v);
  return lo != 0 ? 64 - __builtin_clzll(lo) : 0;
}

// num / den rounded to an integer by t; false when the result does not fit
// 64 bits.
inline bool divide_rounded(u128 num, u128 den, Tail t, std::uint64_t *out) {
  u128 d = num / den, r = num % den;
  if (d >> 64) return false;
  if (rounds_up(t, d, r, den >> 1)) d++; // den is a multiple of 10: even
  if (d >> 64) return false;
  *out = static_cast<std::uint64_t>(d);
  return true;
}

// m * 2^q * 10^s rounded to an integer by t, exactly; false outside the
// exact range.
bool scaled(std::uint64_t m, int q, int s, Tail t, std::uint64_t *out) {
  if (s > kMaxScale || s < -38) return false;
  if (s >= 0) {
    u128 num = m * kPow10.p[s];
    if (q >= 0) {
      if (bit_length(num) + q > 64) return false;
      *out = static_cast<std::uint64_t>(num << q);
      return true;
    }
    if (-q >= 127) return false;
    // Dividing by a power of two: a shift, and the bits shifted out decide.
    int sh = -q;
    u128 d = num >> sh, r = num & ((u128{1} << sh) - 1);
    if (rounds_up(t, d, r, u128{1} << (sh - 1))) d++;
    if (d >> 64) return false;
    *out = static_cast<std::uint64_t>(d);
    return true;
  }
  u128 den = kPow10.p[-s];
  if (q >= 0) {
    if (q > 74) return false;
    return divide_rounded(u128{m} << q, den, t, out);
  }
  if (bit_length(den) - q > 126) return false;
  return divide_rounded(m, den << -q, t, out);
}

// Puts a point after the first k of the digits at p + 1 by moving those k
// digits one place to the front; returns the point's position. Bytes are
// moved one at a time: wider loads of digits just written two at a time
// would wait for the stores to drain.
char *insert_point(char *p, int k) {
  for (int i = 0; i < k; i++) p[i] = p[i + 1];
  p[k] = '.';
  return p + k;
}

// a (positive, finite) rounded by t to P significant digits: *digits has
// exactly P digits and a is about digits * 10^(x - P + 1). False outside the
// exact range.
bool significant(double a, int P, Tail t, std::uint64_t *digits, int *x) {
  if (P < 1 || P > 19) return false; // 10^19 still fits 64 bits
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  int be = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int q;
  if (be == 0) {
    q = -1074; // subnormal
  } else {
    m |= std::uint64_t{1} << 52;
    q = be - 1075;
  }
  if (m == 0) return false;
  // floor(log10 a) is est or est + 1: a >= 2^b with b its binary exponent.
  int b = q + 63 - __builtin_clzll(m);
  int est = b >= 0 ? (b * 78913) >> 18 : -((-b * 78913 + (1 << 18) - 1) >> 18);
  std::uint64_t limit = static_cast<std::uint64_t>(kPow10.p[P]);
  for (int tries = 0; tries < 2; tries++, est++) {
    std::uint64_t d;
    if (!scaled(m, q, P - 1 - est, t, &d)) return false;
    if (d < limit) {
      *digits = d;
      *x = est;
      return true;
    }
    if (d == limit) { // rounding carried into a new power of ten
      *digits = limit / 10;
      *x = est + 1;
      return true;
    }
  }
  return false;
}

// The text to_chars gives for a (positive, finite) in style 'e', 'f' or 'g'
// (g: trailing zeros and a bare point removed) with precision prec, the cut
// digits rounded by t, when the exact integer path covers it. Digits are
// written in place.
bool fast_convert(double a, char style, int prec, Tail t, Converted *out) {
  char *p = out->buf;
  char *end;
  std::uint64_t d;
  if (style == 'f') {
    if (prec > kMaxScale || a == 0) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    int be = static_cast<int>(bits >> 52 & 0x7FF);
    if (be == 0) return false;
    std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    if (!scaled(m, be - 1075, prec, t, &d)) return false;
    int n = std::max(decimal_count(d), prec + 1);
    end = p + 1 + n;
    decimal_at_least(end, d, n);
    if (prec > 0)
      insert_point(p, n - prec);
    else
      insert_point(p, n), end--; // no point: the digits moved to the front
  } else {
    int P = style == 'e' ? prec + 1 : (prec == 0 ? 1 : prec);
    int x;
    if (a == 0 || !significant(a, P, t, &d, &x)) return false;
    decimal_at_least(p + 1 + P, d, P); // exactly P digits at p + 1
    int n = P;
    if (style == 'g') {
      while (n > 1 && p[n] == '0') n--; // trailing zeros go
      if (P > x && x >= -4) {
        // Fixed notation: the same significant digits around the point.
        if (x >= 0) {
          int whole = x + 1;
          if (n <= whole) {
            insert_point(p, whole); // the zeros up to the point are there
            end = p + whole;
          } else {
            end = insert_point(p, whole) + 1 + (n - whole);
          }
        } else {
          // 0.000ddd: the digits move right to make room.
          int lead = 1 - x; // "0." and -x - 1 zeros
          for (int i = n; i >= 1; i--) p[lead + i - 1] = p[i];
          p[0] = '0';
          p[1] = '.';
          for (int i = 0; i < -x - 1; i++) p[2 + i] = '0';
          end = p + lead + n;
        }
        out->len = static_cast<int>(end - p);
        out->extra_zeros = 0;
        return true;
      }
    }
    if (n > 1)
      end = insert_point(p, 1) + n;
    else
      insert_point(p, 1), end = p + 1;
    end = put_exponent(end, x);
  }
  out->len = static_cast<int>(end - p);
  out->extra_zeros = 0;
  return true;
}
#else
bool fast_convert(double, char, int, Tail, Converted *) {
  return false;
}
#endif

// The decimal exponent of a conversion in style 'e' ("d.ddde-05" gives -5).
int exponent_of(const Converted &c) {
  const char *e = c.buf + c.len;
  const char *p = std::find(c.buf, e, 'e') + 1;
  bool neg = *p++ == '-';
  int x = 0;
  for (; p < e; p++) x = x * 10 + (*p - '0');
  return neg ? -x : x;
}

// Cuts the exact expansion in out ("ddd.ddd" or "d.ddde+XX", every digit of
// the double written out) to prec digits after the point, adding one unit in
// the last place kept when t rounds away and a digit cut off is not zero.
void cut_exact(Converted *out, int prec, Tail t) {
  char *s = out->buf, *e = s + out->len;
  char *mark = std::find(s, e, 'e');
  char *dot = std::find(s, mark, '.');
  char *keep = prec > 0 ? dot + 1 + prec : dot; // no point without digits after it
  int x = mark < e ? exponent_of(*out) : 0;
  bool inexact = std::find_if(dot + 1 + prec, mark, [](char c) { return c != '0'; }) != mark;
  if (inexact && t == Tail::Away) {
    char *p = keep;
    for (;;) {
      if (p == s) { // all nines, now zeros: the carry makes a new first digit
        if (mark < e) {
          *s = '1';
          x++;
        } else {
          std::memmove(s + 1, s, static_cast<std::size_t>(keep - s));
          *s = '1';
          keep++;
        }
        break;
      }
      if (*--p == '.') continue;
      if (*p < '9') {
        ++*p;
        break;
      }
      *p = '0';
    }
  }
  out->len = static_cast<int>((mark < e ? put_exponent(keep, x) : keep) - s);
}

// a (not negative, finite) in style 'e' or 'f' with prec digits after the
// point, rounded by t; false if to_chars fails (it cannot with this buffer).
bool convert(double a, char style, int prec, Tail t, Converted *out) {
  if (fast_convert(a, style, prec, t, out)) return true;
  int cap = style == 'e' ? kMaxSignificant : kMaxFraction;
  int p = std::min(prec, cap);
  out->extra_zeros = prec - p;
  auto fmt = style == 'e' ? std::chars_format::scientific : std::chars_format::fixed;
  // to_chars rounds to nearest only: for the other rules it writes every
  // digit of a, which the cap always covers, and the cut comes after.
  auto res = std::to_chars(out->buf, out->buf + sizeof out->buf, a, fmt, t == Tail::Nearest ? p : cap);
  if (res.ec != std::errc()) return false;
  out->len = static_cast<int>(res.ptr - out->buf);
  if (t != Tail::Nearest) cut_exact(out, p, t);
  return true;
}

// a (not negative, finite) in style 'g' without '#', trailing zeros and a
// bare point removed, in one conversion; false where that takes two.
bool convert_general(double a, int prec, Tail t, Converted *out) {
  if (fast_convert(a, 'g', prec, t, out)) return true;
  // to_chars's general style is the C library's %g without '#', but it
  // rounds to nearest only.
  if (t != Tail::Nearest) return false;
  auto res = std::to_chars(out->buf, out->buf + sizeof out->buf, a, std::chars_format::general,
                           prec == 0 ? 1 : prec);
  if (res.ec != std::errc()) return false;
  out->len = static_cast<int>(res.ptr - out->buf);
  out->extra_zeros = 0;
  return true;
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
  bool strip = false;
  Converted c;
  if (style == 'g' && !(fl & FmtSharp) && prec <= kMaxSignificant && convert_general(a, prec, t, &c)) {
    // One conversion, trailing zeros removed already.
  } else if (style == 'g') {
    // Style and precision from the exponent X of a rounded to P digits.
    int p = prec == 0 ? 1 : prec;
    if (!convert(a, 'e', p - 1, t, &c)) return kFailed;
    int x = exponent_of(c);
    if (p > x && x >= -4) {
      style = 'f';
      prec = p - 1 - x;
    } else {
      style = 'e';
      prec = p - 1;
    }
    strip = !(fl & FmtSharp);
    if (!convert(a, style, prec, t, &c)) return kFailed;
  } else if (!convert(a, style, prec, t, &c)) {
    return kFailed;
  }

  // Split "ddd.ddde+XX" into its parts.
  char *s = c.buf, *e = c.buf + c.len;
  char *mark = std::find(s, e, 'e');
  char *dot = std::find(s, mark, '.');
  parts.digits = s;
  parts.ndigits = parts.min_digits = static_cast<int>(dot - s);
  parts.frac = dot < mark ? dot + 1 : mark;
  parts.nfrac = static_cast<int>(mark - parts.frac);
  parts.frac_zeros = c.extra_zeros;
  if (strip) {
    parts.frac_zeros = 0;
    while (parts.nfrac > 0 && parts.frac[parts.nfrac - 1] == '0') parts.nfrac--;
  }
  if (parts.nfrac > 0 || parts.frac_zeros > 0 || (fl & FmtSharp)) parts.point = f->decimal ? f->decimal : ".";
  if (mark < e) {
    if (upper) *mark = 'E';
    parts.exp = mark;
    parts.nexp = static_cast<int>(e - mark);
  }
  if (fl & FmtApost) parts.grouping = Grouping::Locale;
  parts.zero_pad = fl & FmtZero;
  return emit_number(f, parts);
}

} // namespace zk::fmt::detail
