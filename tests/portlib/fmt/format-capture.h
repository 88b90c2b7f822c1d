// Test helpers: format into std::string or std::u32string through small
// windows, so that every test also crosses flush boundaries.
#pragma once

#include <portlib/fmt.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <type_traits>

namespace zk::test {

// A sink of Unit over a window of a few units whose flush appends the
// window to out; the locale texts can be chosen.
template <class Unit> struct CaptureSink {
  using Text = std::conditional_t<std::is_same_v<Unit, char>, std::string, std::u32string>;

  explicit CaptureSink(int units = 5, char *decimal = nullptr, char *thousands = nullptr,
                       char *grouping = nullptr) {
    std::memset(&f, 0, sizeof f);
    f.runes = !std::is_same_v<Unit, char>;
    f.start = f.to = window;
    f.stop = window + units;
    f.flush = flush;
    f.farg = this;
    fmtlocaleinit(&f, decimal, thousands, grouping);
  }
  CaptureSink(const CaptureSink &) = delete;

  static int flush(Fmt *f) {
    auto *s = static_cast<CaptureSink *>(f->farg);
    for (auto *p = static_cast<Unit *>(f->start); p < static_cast<Unit *>(f->to); p++)
      s->out += static_cast<typename Text::value_type>(*p);
    f->to = f->start;
    return 1;
  }

  // Formats with the engine; result of dofmt in *rc.
  Text format(int *rc, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_copy(f.args, ap);
    *rc = dofmt(&f, fmt);
    va_end(f.args);
    va_end(ap);
    flush(&f);
    return out;
  }

  Fmt f;
  Unit window[64];
  Text out;
};

// The engine's output for fmt and its arguments (through snprint, which
// also proves the bounded path).
inline std::string sfmt(const char *fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprint(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf, n);
}

} // namespace zk::test
