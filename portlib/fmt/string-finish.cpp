// Finishing a string sink, and formatting into a new heap string.
#include "fmt-engine.h"

#include <portlib/fmt.h>

#include <cstdarg>
#include <cstdlib>

extern "C" char *fmtstrflush(Fmt *f) {
  if (f->start == nullptr) return nullptr;
  *static_cast<char *>(f->to) = 0;
  f->to = f->start;
  return static_cast<char *>(f->start);
}

namespace {

// The string of a string sink after dofmt returned n: no partial string on
// failure (after a failed growth start is already null).
char *finish(Fmt *f, int n) {
  if (n < 0) {
    std::free(f->start);
    return nullptr;
  }
  return fmtstrflush(f);
}

} // namespace

extern "C" char *vsmprint(const char *fmt, va_list args) {
  Fmt f;
  if (fmtstrinit(&f) < 0) return nullptr;
  int n = zk::fmt::detail::dofmt_list(&f, fmt, args);
  return finish(&f, n);
}

extern "C" char *smprint(const char *fmt, ...) {
  Fmt f;
  if (fmtstrinit(&f) < 0) return nullptr;
  int n;
  ZK_DOFMT_VARARGS(&f, fmt, n);
  return finish(&f, n);
}
