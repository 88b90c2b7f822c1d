// The format driver dofmt: copies literal text into the sink and hands each
// conversion to the verb dispatcher.
#include "fmt-digits.h"
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstring>

namespace zk::fmt::detail {
namespace {

// Bare %d, %x and %s (no flag, width, precision or size) are most of what
// programs print. Unless a verb is installed over them they are formatted
// here, without the parser, the verb tables and the number layout; the
// output and the record's verb fields are what the converters leave.
// Returns 1 when done, 0 when c is not such a verb, -1 when the sink failed.
template <class Unit> int bare_verb(Fmt *f, Writer<Unit> &w, char c) {
  if (c != 'd' && c != 'x' && c != 's') return 0;
  if (installed_verbs.load(std::memory_order_acquire) != 0 && find_installed(c)) return 0;
  f->r = c;
  f->width = 0;
  f->prec = 0;
  f->flags = 0;
  if (c == 's') {
    const char *s = va_arg(f->args, const char *);
    if (s == nullptr) s = "<nil>";
    return w.put_utf8(s, std::strlen(s)) ? 1 : -1;
  }
  unsigned v;
  bool neg = false;
  if (c == 'd') {
    int x = va_arg(f->args, int);
    neg = x < 0;
    v = neg ? 0u - static_cast<unsigned>(x) : static_cast<unsigned>(x);
  } else {
    v = va_arg(f->args, unsigned);
  }
  if constexpr (std::is_same_v<Unit, char>) {
    // Straight into the window when it has room: no copy from a scratch
    // buffer (whose narrow stores would stall the wide loads of a copy).
    std::size_t n = (c == 'd' ? decimal_count(v) : hex_count(v)) + neg;
    if (char *to = w.take(n)) {
      if (c == 'd')
        decimal_backwards(v, to + n);
      else
        pow2_backwards(v, 4, kLowerDigits, to + n);
      if (neg) *to = '-';
      return 1;
    }
  }
  char buf[16];
  char *end = buf + sizeof buf;
  char *d = c == 'd' ? decimal_backwards(v, end) : pow2_backwards(v, 4, kLowerDigits, end);
  if (neg) *--d = '-';
  return w.put_ascii(d, static_cast<std::size_t>(end - d)) ? 1 : -1;
}

// Runs fmt through the record; Unit is the sink's unit. One writer carries
// the cursor across literal text and bare verbs; it hands the record over
// (sync) before the dispatcher writes through it and takes it back after.
template <class Unit> bool drive(Fmt *f, const char *fmt, ArgContext *ctx) {
  Writer<Unit> w(f);
  const char *p = fmt;
  for (;;) {
    // The literal run up to the next '%' or the end, found by the C library's
    // word-at-a-time search.
    const char *q = strchrnul(p, '%');
    if (q != p && !w.put_utf8(p, static_cast<std::size_t>(q - p))) return false;
    if (*q == 0) return true;
    ctx->capture();
    int done = bare_verb(f, w, q[1]);
    if (done < 0) return false;
    if (done > 0) {
      p = q + 2;
      continue;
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

extern "C" int dofmt(Fmt *f, const char *fmt) {
  int base = f->nfmt;
  ArgContext ctx(f, fmt, 0);
  bool ok = f->runes ? drive<Rune>(f, fmt, &ctx) : drive<char>(f, fmt, &ctx);
  if (!ok) return -1;
  return static_cast<int>(static_cast<unsigned>(f->nfmt) - static_cast<unsigned>(base));
}
