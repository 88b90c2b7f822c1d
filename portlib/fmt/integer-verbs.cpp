// Integer verbs d i u o x X b and the pointer verb p.
#include "fmt-digits.h"
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstdint>
#include <cstring>

namespace zk::fmt::detail {
namespace {

// Flags that call for more than sign and digits.
constexpr ulong kLayoutFlags =
    FmtWidth | FmtLeft | FmtPrec | FmtSharp | FmtSpace | FmtSign | FmtApost | FmtZero;

// Sign and digits straight into the sink: what the full layout writes when
// no layout flag is set.
template <class Unit> int write_plain(Fmt *f, const char *s, std::size_t n) {
  Writer<Unit> w(f);
  return w.put_ascii(s, n) ? 0 : -1;
}

} // namespace

int convert_integer(Fmt *f) {
  ulong fl = f->flags;
  unsigned base = 10;
  bool is_signed = false;
  const char *digitset = kLowerDigits;
  const char *radix = "";
  switch (f->r) {
  case 'd':
  case 'i':
    is_signed = true;
    break;
  case 'o':
    base = 8;
    break;
  case 'x':
    base = 16;
    radix = "0x";
    break;
  case 'X':
    base = 16;
    radix = "0X";
    digitset = kUpperDigits;
    break;
  case 'b':
    base = 2;
    radix = "0b";
    break;
  case 'p':
    base = 16;
    radix = "0x";
    break;
  default:
    break;
  }

  // The argument, as a magnitude and a sign.
  uvlong v;
  bool neg = false;
  auto take_signed = [&](vlong x) {
    neg = x < 0;
    v = neg ? 0 - static_cast<uvlong>(x) : static_cast<uvlong>(x);
  };
  if (f->r == 'p') {
    v = reinterpret_cast<std::uintptr_t>(va_arg(f->args, void *));
  } else if (fl & FmtVLong) {
    if (is_signed)
      take_signed(va_arg(f->args, long long));
    else
      v = va_arg(f->args, unsigned long long);
  } else if (fl & FmtLong) {
    if (is_signed)
      take_signed(va_arg(f->args, long));
    else
      v = va_arg(f->args, unsigned long);
  } else {
    int x = va_arg(f->args, int);
    if (fl & FmtByte)
      x = is_signed ? static_cast<signed char>(x) : static_cast<unsigned char>(x);
    else if (fl & FmtShort)
      x = is_signed ? static_cast<short>(x) : static_cast<unsigned short>(x);
    if (is_signed)
      take_signed(x);
    else
      v = static_cast<unsigned>(x);
  }

  // Digits, written backwards into a buffer wide enough for 64 binary
  // digits, with a byte in front of them for a minus sign.
  char buf[65];
  char *end = buf + sizeof buf, *d = end;
  bool no_digits = v == 0 && (fl & FmtPrec) && f->prec == 0;
  if (!no_digits) d = digits_backwards(v, base, digitset, end);
  if ((fl & kLayoutFlags) == 0 && f->r != 'p') {
    if (neg) *--d = '-';
    auto n = static_cast<std::size_t>(end - d);
    return f->runes ? write_plain<Rune>(f, d, n) : write_plain<char>(f, d, n);
  }

  char prefix[4];
  int np = 0;
  if (is_signed) {
    if (neg)
      prefix[np++] = '-';
    else if (fl & FmtSign)
      prefix[np++] = '+';
    else if (fl & FmtSpace)
      prefix[np++] = ' ';
  }
  if (*radix && (f->r == 'p' || ((fl & FmtSharp) && v != 0))) {
    prefix[np++] = radix[0];
    prefix[np++] = radix[1];
  }

  NumberParts parts;
  parts.prefix = prefix;
  parts.prefix_len = np;
  parts.digits = d;
  parts.ndigits = static_cast<int>(end - d);
  parts.min_digits = parts.ndigits;
  if ((fl & FmtPrec) && f->prec > parts.min_digits) parts.min_digits = f->prec;
  // '#' with o: the first digit shown is a zero.
  if (base == 8 && (fl & FmtSharp) && parts.min_digits == parts.ndigits && (parts.ndigits == 0 || *d != '0'))
    parts.min_digits++;
  if (fl & FmtApost) parts.grouping = base == 10 || base == 8 ? Grouping::Locale : Grouping::Fours;
  parts.zero_pad = (fl & FmtZero) && !(fl & FmtPrec);
  return emit_number(f, parts);
}

} // namespace zk::fmt::detail
