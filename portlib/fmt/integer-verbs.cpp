// Integer verbs d i u o x X b and the pointer verb p: the general layout.
#include "fmt-digits.h"
#include "fmt-engine.h"
#include "fmt-writer.h"
#include "integer-verbs.h"

#include <cstdint>
#include <cstring>

namespace zk::fmt::detail {
namespace {

// Flags that call for more than sign and digits.
constexpr ulong kLayoutFlags =
    FmtWidth | FmtLeft | FmtPrec | FmtSharp | FmtSpace | FmtSign | FmtApost | FmtZero;

// Digits are built backwards from end, so d marks the first one and end - d is their count. Plain
// output goes straight to the writer; otherwise the pieces are handed to emit_number, which reads
// width and flags from the record.
template <class Unit> int layout(Fmt *f, uvlong v, bool neg, char *end) {
  Writer<Unit> w(f);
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
  // u lands here and keeps the defaults: base 10, no sign, no radix prefix.
  default:
    break;
  }

  char *d = end;
  // Zero under precision 0 shows no digits: d stays at end and ndigits becomes 0.
  bool no_digits = v == 0 && (fl & FmtPrec) && f->prec == 0;
  if (!no_digits) d = digits_backwards(v, base, digitset, end);
  // p is kept out because it takes its 0x even with no flags set.
  if ((fl & kLayoutFlags) == 0 && f->r != 'p') {
    if (neg) *--d = '-';
    return w.put_ascii(d, static_cast<std::size_t>(end - d)) ? kOk : kFailed;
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
  // '#' adds nothing to a zero, but p still gives 0x0 for one.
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
  // 42 with precision 5 has ndigits 2 and min_digits 5, giving 00042.
  if ((fl & FmtPrec) && f->prec > parts.min_digits) parts.min_digits = f->prec;
  // '#' with o: the first digit shown is a zero.
  if (base == 8 && (fl & FmtSharp) && parts.min_digits == parts.ndigits && (parts.ndigits == 0 || *d != '0'))
    parts.min_digits++;
  if (fl & FmtApost) parts.grouping = base == 10 || base == 8 ? Grouping::Locale : Grouping::Fours;
  // A precision cancels '0': 5 under %08.3d is 005 after five blanks.
  parts.zero_pad = (fl & FmtZero) && !(fl & FmtPrec);
  return emit_number(w, parts);
}

} // namespace

int layout_integer(Fmt *f, uvlong v, bool neg, char *end) {
  return f->runes ? layout<Rune>(f, v, neg, end) : layout<char>(f, v, neg, end);
}

} // namespace zk::fmt::detail
