// Bounded sink: formatting into [buf, e), cut at a character boundary.
#include <portlib/fmt.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

extern "C" char *vseprint(char *buf, char *e, const char *fmt, va_list args) {
  // Compared as addresses: e may lie anywhere, also before buf.
  if (reinterpret_cast<uintptr_t>(e) <= reinterpret_cast<uintptr_t>(buf)) return nullptr;
  Fmt f;
  std::memset(&f, 0, sizeof f);
  f.runes = 0;
  f.start = f.to = buf;
  // One byte stays outside the window for the NUL. Without a flush callback
  // the engine stops when the window is full; writers check room for a whole
  // sequence, so none is cut.
  f.stop = e - 1;
  f.flush = nullptr;
  f.farg = nullptr;
  f.nfmt = 0;
  va_copy(f.args, args);
  fmtlocaleinit(&f, nullptr, nullptr, nullptr);
  dofmt(&f, fmt);
  va_end(f.args);
  auto end = static_cast<char *>(f.to);
  *end = 0;
  return end;
}

extern "C" char *seprint(char *buf, char *e, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *end = vseprint(buf, e, fmt, args);
  va_end(args);
  return end;
}
