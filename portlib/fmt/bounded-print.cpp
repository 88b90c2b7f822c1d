// Bounded sink: formatting into [buf, e), cut at a character boundary.
#include "fmt-engine.h"

#include <portlib/fmt.h>

#include <cstdarg>
#include <cstdint>

using zk::fmt::detail::bounded_sink_init;

namespace {

// Compared as addresses: e may lie anywhere, also before buf.
bool has_room(const char *buf, const char *e) {
  return reinterpret_cast<uintptr_t>(e) > reinterpret_cast<uintptr_t>(buf);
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
  bounded_sink_init(&f, buf, e);
  zk::fmt::detail::dofmt_list(&f, fmt, args);
  return bounded_finish(&f);
}

extern "C" char *seprint(char *buf, char *e, const char *fmt, ...) {
  if (!has_room(buf, e)) return nullptr;
  Fmt f;
  bounded_sink_init(&f, buf, e);
  int rc;
  ZK_DOFMT_VARARGS(&f, fmt, rc);
  (void)rc; // what fit stays, as with vseprint
  return bounded_finish(&f);
}
