// Nested formatting: a further format string into a record already in use.
#include "fmt-engine.h"

#include <portlib/fmt.h>

#include <cstdarg>

extern "C" int fmtvprint(Fmt *f, const char *fmt, va_list args) {
  // The verb in progress keeps its state; its argument list continues where
  // it was once the nested output is done.
  int width = f->width;
  int prec = f->prec;
  ulong flags = f->flags;
  int n;
  {
    zk::fmt::detail::ArgsSwap swap(f, args);
    n = dofmt(f, fmt);
  }
  f->width = width;
  f->prec = prec;
  f->flags = flags;
  return n >= 0 ? 0 : n;
}

extern "C" int fmtprint(Fmt *f, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = fmtvprint(f, fmt, args);
  va_end(args);
  return n;
}
