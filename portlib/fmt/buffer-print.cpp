// snprint and vsnprint: formatting into a caller's buffer of fixed size,
// cut at a character boundary and always terminated.
#include "fmt-engine.h"

#include <portlib/fmt.h>

#include <cstdarg>

using zk::fmt::detail::bounded_sink_init;

namespace {

int bounded_finish(Fmt *f, char *buf) {
  *static_cast<char *>(f->to) = 0;
  return static_cast<int>(static_cast<char *>(f->to) - buf);
}

} // namespace

extern "C" int vsnprint(char *buf, int size, const char *fmt, va_list args) {
  if (size <= 0) return 0;
  Fmt f;
  bounded_sink_init(&f, buf, buf + size);
  zk::fmt::detail::dofmt_list(&f, fmt, args);
  return bounded_finish(&f, buf);
}

extern "C" int snprint(char *buf, int size, const char *fmt, ...) {
  if (size <= 0) return 0;
  Fmt f;
  bounded_sink_init(&f, buf, buf + size);
  int rc;
  ZK_DOFMT_VARARGS(&f, fmt, rc);
  (void)rc; // what fit stays, as with vsnprint
  return bounded_finish(&f, buf);
}
