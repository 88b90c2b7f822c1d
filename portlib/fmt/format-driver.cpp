// The format driver dofmt: copies literal text into the sink and hands each
// conversion to format_verb.
#include "fmt-engine.h"
#include "fmt-writer.h"
#include "format-verb.h"

#include <cstring>

namespace zk::fmt::detail {
namespace {

// Runs fmt through the record; Unit is the sink's unit. One writer carries
// the cursor across literal text and conversions.
template <class Unit> [[gnu::always_inline]] inline bool drive(Fmt *f, const char *fmt, ArgContext *ctx) {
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
    if (*q == 0) return w.sync();
    p = format_verb(w, q + 1, ctx);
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
