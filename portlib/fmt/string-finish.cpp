// Finishing a string sink, and formatting into a new heap string.
#include <portlib/fmt.h>

#include <cstdarg>
#include <cstdlib>

extern "C" char *fmtstrflush(Fmt *f) {
  if (f->start == nullptr) return nullptr;
  *static_cast<char *>(f->to) = 0;
  f->to = f->start;
  return static_cast<char *>(f->start);
}

extern "C" char *vsmprint(const char *fmt, va_list args) {
  Fmt f;
  if (fmtstrinit(&f) < 0) return nullptr;
  va_copy(f.args, args);
  int n = dofmt(&f, fmt);
  va_end(f.args);
  if (n < 0) {
    // No partial string; after a failed growth start is already null.
    std::free(f.start);
    return nullptr;
  }
  return fmtstrflush(&f);
}

extern "C" char *smprint(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *s = vsmprint(fmt, args);
  va_end(args);
  return s;
}
