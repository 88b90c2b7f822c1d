// Nested formatting: a further format string into a record already in use.
#include <portlib/fmt.h>

#include <cstdarg>

extern "C" int fmtvprint(Fmt *f, const char *fmt, va_list args) {
  // The verb in progress keeps its state; its argument list continues where
  // it was once the nested output is done.
  va_list saved;
  va_copy(saved, f->args);
  int width = f->width;
  int prec = f->prec;
  ulong flags = f->flags;

  va_end(f->args);
  va_copy(f->args, args);
  int n = dofmt(f, fmt);
  va_end(f->args);

  f->width = width;
  f->prec = prec;
  f->flags = flags;
  va_copy(f->args, saved);
  va_end(saved);
  return n >= 0 ? 0 : n;
}

extern "C" int fmtprint(Fmt *f, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = fmtvprint(f, fmt, args);
  va_end(args);
  return n;
}
