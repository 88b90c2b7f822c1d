// Bounded sink: formatting into [buf, e), cut at a character boundary.
#include "fmt-engine.h"

#include <portlib/fmt.h>

#include <cstdarg>
#include <cstdint>

namespace {

// Compared as addresses: e may lie anywhere, also before buf.
bool has_room(const char *buf, const char *e) {
  return reinterpret_cast<uintptr_t>(e) > reinterpret_cast<uintptr_t>(buf);
}

// One byte stays outside the window for the NUL. Without a flush callback
// the engine stops when the window is full; writers check room for a whole
// sequence, so none is cut.
void bounded_init(Fmt *f, char *buf, char *e) {
  f->runes = 0;
  f->start = f->to = buf;
  f->stop = e - 1;
  f->flush = nullptr;
  f->farg = nullptr;
  f->nfmt = 0;
  f->flags = 0;
  fmtlocaleinit(f, nullptr, nullptr, nullptr);
}

char *bounded_finish(Fmt *f) {
  auto end = static_cast<char *>(f->to);
  *end = 0;
  return end;
}

} // namespace

extern "C" char *vseprint(char *buf, char *e, const char *fmt, va_list args) {
  if (!has_room(buf, e)) return nullptr;
  Fmt f;
  bounded_init(&f, buf, e);
  va_copy(f.args, args);
  dofmt(&f, fmt);
  va_end(f.args);
  return bounded_finish(&f);
}

using zk::fmt::detail::ArgStart;
using zk::fmt::detail::dofmt_from;

// The list starts in the record itself, and a second one stays at the first
// argument for positional conversions: no copy of either to wait for.
extern "C" char *seprint(char *buf, char *e, const char *fmt, ...) {
  if (!has_room(buf, e)) return nullptr;
  Fmt f;
  bounded_init(&f, buf, e);
  ArgStart start;
  va_start(start.ap, fmt);
  va_start(f.args, fmt);
  dofmt_from(&f, fmt, &start);
  va_end(f.args);
  va_end(start.ap);
  return bounded_finish(&f);
}
