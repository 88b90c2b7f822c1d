// Formatting to a descriptor: vfprint through a 256-byte buffer in its own
// frame, and the fronts fprint and print.
#include "fmt-engine.h"

#include <portlib/fmt.h>

#include <cstdarg>

extern "C" int vfprint(int fd, const char *fmt, va_list args) {
  Fmt f;
  char buf[256];
  fmtfdinit(&f, fd, buf, sizeof buf);
  int n = zk::fmt::detail::dofmt_list(&f, fmt, args);
  if (n > 0 && __fmtFdFlush(&f) == 0) return -1;
  return n;
}

extern "C" int fprint(int fd, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = vfprint(fd, fmt, args);
  va_end(args);
  return n;
}

extern "C" int print(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = vfprint(1, fmt, args);
  va_end(args);
  return n;
}
