// dorfmt: the format driver for format strings made of Runes.
#include "fmt-engine.h"
#include "fmt-writer.h"
#include "format-verb.h"

namespace {

using zk::fmt::detail::ArgContext;
using zk::fmt::detail::format_verb;
using zk::fmt::detail::Writer;

// Copies literal runs through a writer and hands each verb to format_verb;
// false when the sink cannot make room or a verb fails.
template <class Unit> bool drive(Fmt *f, const Rune *fmt, ArgContext *ctx) {
  Writer<Unit> w(f);
  for (;;) {
    Rune c = *fmt;
    if (c == 0) return w.sync();
    fmt++;
    if (c != '%') {
      if (!w.put_rune(c)) return false;
      continue;
    }
    fmt = format_verb(w, fmt, ctx);
    if (fmt == nullptr) return false;
  }
}

} // namespace

extern "C" int dorfmt(Fmt *f, const Rune *fmt) {
  int base = f->nfmt;
  ArgContext ctx(f, fmt, 1);
  bool ok = f->runes ? drive<Rune>(f, fmt, &ctx) : drive<char>(f, fmt, &ctx);
  if (!ok) return -1;
  return static_cast<int>(static_cast<unsigned>(f->nfmt) - static_cast<unsigned>(base));
}
