// Floating-point verbs e E f F g G, exact through std::to_chars.
#include "fmt-engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

// a (not negative, finite) in style 'e' or 'f' with prec digits after the
// point; false if to_chars fails (it cannot with this buffer).
bool convert(double a, char style, int prec, Converted *out) {
  int cap = style == 'e' ? kMaxSignificant : kMaxFraction;
  int p = std::min(prec, cap);
  out->extra_zeros = prec - p;
  auto fmt = style == 'e' ? std::chars_format::scientific : std::chars_format::fixed;
  auto res = std::to_chars(out->buf, out->buf + sizeof out->buf, a, fmt, p);
  if (res.ec != std::errc()) return false;
  out->len = static_cast<int>(res.ptr - out->buf);
  return true;
}

// The decimal exponent of a conversion in style 'e' ("d.ddde-05" gives -5).
int exponent_of(const Converted &c) {
  const char *e = c.buf + c.len;
  const char *p = std::find(c.buf, e, 'e') + 1;
  bool neg = *p++ == '-';
  int x = 0;
  for (; p < e; p++) x = x * 10 + (*p - '0');
  return neg ? -x : x;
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
  bool strip = false;
  Converted c;
  if (style == 'g' && !(fl & FmtSharp) && prec <= kMaxSignificant) {
    // to_chars's general style is the C library's %g, trailing zeros
    // removed: one conversion instead of two.
    auto res =
        std::to_chars(c.buf, c.buf + sizeof c.buf, a, std::chars_format::general, prec == 0 ? 1 : prec);
    if (res.ec != std::errc()) return -1;
    c.len = static_cast<int>(res.ptr - c.buf);
    c.extra_zeros = 0;
  } else if (style == 'g') {
    // Style and precision from the exponent X of a rounded to P digits.
    int p = prec == 0 ? 1 : prec;
    if (!convert(a, 'e', p - 1, &c)) return -1;
    int x = exponent_of(c);
    if (p > x && x >= -4) {
      style = 'f';
      prec = p - 1 - x;
    } else {
      style = 'e';
      prec = p - 1;
    }
    strip = !(fl & FmtSharp);
    if (!convert(a, style, prec, &c)) return -1;
  } else if (!convert(a, style, prec, &c)) {
    return -1;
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
