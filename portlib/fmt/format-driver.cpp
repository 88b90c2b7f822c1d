// The format driver dofmt: copies literal text into the sink and hands each
// conversion to the verb dispatcher.
#include "fmt-digits.h"
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstring>

namespace zk::fmt::detail {
namespace {

// Conversions of the common shapes: the flags '-' and '0', a literal width,
// l or ll, and the verbs d u x s (and e f g E G, and d u x with the flag ',
// handed straight to their converter). Unless a verb is installed over them they
// are formatted here, without the general parser, the verb tables and the
// number layout; the output and the record's verb fields are what the
// converters give. Anything else (other flags, a precision, '*', positions,
// other verbs) goes to the dispatcher.
struct Simple {
  ulong flags = 0;
  int width = 0;
  char verb = 0;
};

constexpr bool is_float_verb(char c) {
  return c == 'e' || c == 'f' || c == 'g' || c == 'E' || c == 'G';
}

// Parses such a conversion at p (just past '%'): the position after the verb,
// or null when the conversion has another shape.
inline const char *parse_simple(const char *p, Simple *s) {
  for (;; p++) {
    if (*p == '-')
      s->flags |= FmtLeft;
    else if (*p == '0')
      s->flags |= FmtZero;
    else if (*p == '\'')
      s->flags |= FmtApost;
    else
      break;
  }
  if (*p >= '1' && *p <= '9') {
    int width = 0;
    for (int i = 0; *p >= '0' && *p <= '9'; i++, p++) {
      if (i == 6) return nullptr; // longer widths saturate: the general parser's job
      width = width * 10 + (*p - '0');
    }
    s->width = width;
    s->flags |= FmtWidth;
  }
  if (*p == 'l') {
    if (*++p == 'l') {
      p++;
      s->flags |= FmtVLong;
    } else {
      s->flags |= FmtLong;
    }
  }
  char c = *p;
  bool sized = s->flags & (FmtLong | FmtVLong);
  bool grouped = s->flags & FmtApost;
  if (c == 'd' || c == 'u' || c == 'x' || (!sized && !grouped && (c == 's' || is_float_verb(c)))) {
    s->verb = c;
    return p + 1;
  }
  return nullptr;
}

template <class Unit> int simple_string(Writer<Unit> &w, const Simple &s, const char *str) {
  if (str == nullptr) str = "<nil>";
  if (!(s.flags & FmtWidth)) return w.put_utf8(str, std::strlen(str)) ? 1 : -1;
  std::size_t bytes;
  long long runes = utf8_prefix(str, -1, &bytes);
  std::size_t pad = s.width > runes ? static_cast<std::size_t>(s.width - runes) : 0;
  bool left = s.flags & FmtLeft;
  if constexpr (std::is_same_v<Unit, char>) {
    // Straight into the window when it has room for the whole field.
    if (char *to = w.take(bytes + pad)) {
      std::memset(left ? to + bytes : to, ' ', pad);
      std::memcpy(left ? to : to + pad, str, bytes);
      return 1;
    }
  }
  if (!left && !w.fill(' ', pad)) return -1;
  if (!w.put_utf8(str, bytes)) return -1;
  if (left && !w.fill(' ', pad)) return -1;
  return 1;
}

// Digits of v backwards ending at end: hexadecimal or decimal, in 32 bits
// when v fits (64-bit arithmetic is a library call on 386 and ARM).
inline char *simple_digits(uvlong v, bool hex, char *end) {
  if (v <= 0xFFFFFFFFu) {
    auto v32 = static_cast<std::uint32_t>(v);
    return hex ? pow2_backwards(v32, 4, kLowerDigits, end) : decimal_backwards(v32, end);
  }
  return hex ? pow2_backwards(v, 4, kLowerDigits, end) : digits_backwards(v, 10, kLowerDigits, end);
}

// Returns 1 when done, -1 when the sink failed.
template <class Unit> int simple_verb(Fmt *f, Writer<Unit> &w, const Simple &s) {
  f->r = static_cast<unsigned char>(s.verb);
  f->width = s.width;
  f->prec = 0;
  f->flags = s.flags;
  if (s.verb == 's') return simple_string(w, s, va_arg(f->args, const char *));

  uvlong v;
  bool neg = false;
  if (s.verb == 'd') {
    vlong x = (s.flags & FmtVLong)  ? va_arg(f->args, long long)
              : (s.flags & FmtLong) ? va_arg(f->args, long)
                                    : va_arg(f->args, int);
    neg = x < 0;
    v = neg ? 0 - static_cast<uvlong>(x) : static_cast<uvlong>(x);
  } else {
    v = (s.flags & FmtVLong)  ? va_arg(f->args, unsigned long long)
        : (s.flags & FmtLong) ? va_arg(f->args, unsigned long)
                              : va_arg(f->args, unsigned);
  }
  bool hex = s.verb == 'x';
  int ndigits = hex ? hex_count(v) : decimal_count(v);
  std::size_t len = static_cast<std::size_t>(ndigits + neg);
  std::size_t pad = static_cast<std::size_t>(s.width) > len ? static_cast<std::size_t>(s.width) - len : 0;
  bool left = s.flags & FmtLeft;
  bool zero = (s.flags & FmtZero) && !left;

  if constexpr (std::is_same_v<Unit, char>) {
    // Straight into the window when it has room: no copy from a scratch
    // buffer (whose narrow stores would stall the wide loads of a copy).
    if (char *to = w.take(len + pad)) {
      char *end = to + len + pad;
      if (left && pad > 0) {
        end -= pad;
        std::memset(end, ' ', pad);
      }
      char *d = simple_digits(v, hex, end);
      if (!left && pad > 0) std::memset(to + (zero ? neg : 0), zero ? '0' : ' ', pad);
      if (neg) *(zero ? to : d - 1) = '-';
      return 1;
    }
  }
  char buf[24];
  char *end = buf + sizeof buf;
  char *d = simple_digits(v, hex, end);
  if (!left && !zero && !w.fill(' ', pad)) return -1;
  if (neg && !w.put('-')) return -1;
  if (zero && !w.fill('0', pad)) return -1;
  if (!w.put_ascii(d, static_cast<std::size_t>(ndigits))) return -1;
  if (left && !w.fill(' ', pad)) return -1;
  return 1;
}

// Runs fmt through the record; Unit is the sink's unit. One writer carries
// the cursor across literal text and simple conversions; it hands the record over
// (sync) before the dispatcher writes through it and takes it back after.
template <class Unit> bool drive(Fmt *f, const char *fmt, ArgContext *ctx) {
  Writer<Unit> w(f);
  const char *p = fmt;
  for (;;) {
    // The literal run up to the next '%' or the end. Most runs between verbs
    // are a few bytes, looked at here; longer ones go to the C library's
    // word-at-a-time search.
    const char *q = p;
    for (int i = 0; i < 8 && *q != '%' && *q != 0; i++) q++;
    if (*q != '%' && *q != 0) q = strchrnul(q, '%');
    if (q != p && !w.put_utf8(p, static_cast<std::size_t>(q - p))) return false;
    if (*q == 0) return true;
    ctx->capture();
    Simple simple;
    if (const char *next = parse_simple(q + 1, &simple)) {
      if (installed_verbs.load(std::memory_order_acquire) == 0 || !find_installed(simple.verb)) {
        bool floating = is_float_verb(simple.verb);
        if (floating || (simple.flags & FmtApost)) {
          // What the dispatcher would do, without its parsing and lookups.
          w.sync();
          f->r = static_cast<unsigned char>(simple.verb);
          f->width = simple.width;
          f->prec = 0;
          f->flags = simple.flags;
          int rc = floating ? convert_float(f) : convert_integer(f);
          w.reload();
          if (rc < 0) return false;
        } else if (simple_verb(f, w, simple) < 0) {
          return false;
        }
        p = next;
        continue;
      }
    }
    w.sync();
    p = static_cast<const char *>(dispatch_verb(f, q + 1, 0, ctx));
    w.reload();
    if (p == nullptr) return false;
  }
}

} // namespace
} // namespace zk::fmt::detail

using namespace zk::fmt::detail;

int zk::fmt::detail::dofmt_from(Fmt *f, const char *fmt, ArgStart *start) {
  int base = f->nfmt;
  ArgContext ctx(f, fmt, 0, start);
  bool ok = f->runes ? drive<Rune>(f, fmt, &ctx) : drive<char>(f, fmt, &ctx);
  if (!ok) return -1;
  return static_cast<int>(static_cast<unsigned>(f->nfmt) - static_cast<unsigned>(base));
}

extern "C" int dofmt(Fmt *f, const char *fmt) {
  return dofmt_from(f, fmt, nullptr);
}
