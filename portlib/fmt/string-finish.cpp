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

using zk::fmt::detail::ArgStart;
using zk::fmt::detail::dofmt_from;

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
  va_copy(f.args, args);
  int n = dofmt(&f, fmt);
  va_end(f.args);
  return finish(&f, n);
}

// The list starts in the record itself, and a second one stays at the first
// argument for positional conversions: no copy of either to wait for.
extern "C" char *smprint(const char *fmt, ...) {
  Fmt f;
  if (fmtstrinit(&f) < 0) return nullptr;
  ArgStart start;
  va_start(start.ap, fmt);
  va_start(f.args, fmt);
  int n = dofmt_from(&f, fmt, &start);
  va_end(f.args);
  va_end(start.ap);
  return finish(&f, n);
}
