// The integer verbs' converter: the argument and its digits here, inline in
// the drivers; the common shapes (no flag but '-' and '0', a width) are
// written straight away, everything else goes to the number layout.
#ifndef ZK_PORTLIB_FMT_INTEGER_VERBS_H
#define ZK_PORTLIB_FMT_INTEGER_VERBS_H

#include "fmt-digits.h"
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstdint>

namespace zk::fmt::detail {

// The general layout of an integer verb's value, |v| with its sign
// (integer-verbs.cpp): other bases, prefixes, precision, '#', grouping.
// Its digits go backwards before end, into at least 65 bytes.
int layout_integer(Fmt *f, uvlong v, bool neg, char *end);

// is_signed: the verb is d or i.
template <class Unit>
[[gnu::always_inline]] inline int convert_integer(Writer<Unit> &w, const Spec &s, bool is_signed) {
  Fmt *f = w.record();
  ulong fl = s.flags;
  Rune verb = s.verb;

  // The argument, as a magnitude and a sign.
  uvlong v;
  bool neg = false;
  auto take_signed = [&](vlong x) {
    neg = x < 0;
    v = neg ? 0 - static_cast<uvlong>(x) : static_cast<uvlong>(x);
  };
  switch (builtin_arg_type(verb, fl)) {
  case ArgType::Ptr:
    v = reinterpret_cast<std::uintptr_t>(va_arg(f->args, void *));
    break;
  case ArgType::VLong:
    if (is_signed)
      take_signed(va_arg(f->args, long long));
    else
      v = va_arg(f->args, unsigned long long);
    break;
  case ArgType::Long:
    if (is_signed)
      take_signed(va_arg(f->args, long));
    else
      v = va_arg(f->args, unsigned long);
    break;
  default: {
    int x = va_arg(f->args, int);
    if (fl & (FmtByte | FmtShort)) [[unlikely]] {
      if (fl & FmtByte)
        x = is_signed ? static_cast<signed char>(x) : static_cast<unsigned char>(x);
      else
        x = is_signed ? static_cast<short>(x) : static_cast<unsigned short>(x);
    }
    if (is_signed)
      take_signed(x);
    else
      v = static_cast<unsigned>(x);
  }
  }

  // Digits, written backwards into a buffer wide enough for 64 binary
  // digits, with a byte in front of them for a minus sign.
  char buf[66];
  char *end = buf + sizeof buf;
  constexpr ulong kPlain = FmtWidth | FmtLeft | FmtZero | FmtShort | FmtLong | FmtVLong | FmtByte;
  if ((fl & ~kPlain) == 0 && (is_signed || verb == 'u' || verb == 'x')) {
    // Sign, zeros to the width under '0' without '-', digits; blanks to the
    // width around them. Stored straight into the window when it has room.
    bool hex = verb == 'x';
    int ndigits = hex ? hex_count(v) : decimal_count(v);
    long long width = (fl & FmtWidth) ? s.width : 0;
    long long len = ndigits + neg;
    std::size_t zeros =
        (fl & (FmtZero | FmtLeft)) == FmtZero && width > len ? static_cast<std::size_t>(width - len) : 0;
    auto bytes = static_cast<std::size_t>(len) + zeros;
    auto digits = [&](char *e) ZK_FMT_INLINE {
      return hex ? pow2_backwards(v, 4, kLowerDigits, e) : digits_backwards(v, 10, kLowerDigits, e);
    };
    auto store = [&](char *to) ZK_FMT_INLINE {
      digits(to + bytes);
      if (zeros != 0) fill_bytes(to + neg, '0', zeros);
      if (neg) *to = '-';
    };
    auto body = [&]() ZK_FMT_INLINE {
      return (!neg || w.put('-')) && w.fill('0', zeros) &&
             w.put_ascii(digits(end), static_cast<std::size_t>(ndigits));
    };
    return w.field(fl, s.width, static_cast<long long>(bytes), bytes, store, body) ? kOk : kFailed;
  }
  describe_verb(f, s);
  return through_record(w, [&](Fmt *f) { return layout_integer(f, v, neg, end); });
}

} // namespace zk::fmt::detail

#endif
