// snprint and vsnprint: formatting into a caller's buffer of fixed size,
// cut at a character boundary and always terminated.
#include <portlib/fmt.h>

#include <cstdarg>

extern "C" int vsnprint(char *buf, int size, const char *fmt, va_list args) {
  if (size <= 0) return 0;
  Fmt f;
  f.runes = 0;
  f.start = buf;
  f.to = buf;
  f.stop = buf + size - 1; // the last byte stays free for the NUL
  f.flush = nullptr;       // a full buffer ends the output
  f.farg = nullptr;
  f.nfmt = 0;
  f.flags = 0;
  fmtlocaleinit(&f, nullptr, nullptr, nullptr);
  va_copy(f.args, args);
  dofmt(&f, fmt);
  va_end(f.args);
  *static_cast<char *>(f.to) = 0;
  return static_cast<int>(static_cast<char *>(f.to) - buf);
}

extern "C" int snprint(char *buf, int size, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = vsnprint(buf, size, fmt, args);
  va_end(args);
  return n;
}
