// The format driver dofmt: copies literal text into the sink and hands each
// conversion to the verb dispatcher.
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstring>

namespace zk::fmt::detail {
namespace {

// Runs fmt through the record; Unit is the sink's unit.
template <class Unit> bool drive(Fmt *f, const char *fmt, ArgContext *ctx) {
  const char *p = fmt;
  for (;;) {
    // The literal run up to the next '%' or the end, found by the C library's
    // word-at-a-time search.
    const char *q = strchrnul(p, '%');
    if (q != p) {
      Writer<Unit> w(f);
      if (!w.put_utf8(p, static_cast<std::size_t>(q - p))) return false;
    }
    if (*q == 0) return true;
    p = static_cast<const char *>(dispatch_verb(f, q + 1, 0, ctx));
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
