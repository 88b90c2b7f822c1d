// The s verb's converter, inline in the drivers: a UTF-8 string, its width
// and precision counted in runes.
#ifndef ZK_PORTLIB_FMT_TEXT_VERBS_H
#define ZK_PORTLIB_FMT_TEXT_VERBS_H

#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstring>

namespace zk::fmt::detail {

// A UTF-8 text as s shows it.
// The verb's flags, width and precision come from spec.
template <class Unit>
[[gnu::always_inline]] inline int string_verb(Writer<Unit> &w, const Spec &spec, const char *s) {
  if ((spec.flags & (FmtWidth | FmtPrec)) == 0) {
    // Neither padding nor a limit: no rune needs counting, and the text up
    // to the NUL goes out whole.
    return w.put_utf8(s, std::strlen(s)) ? kOk : kFailed;
  }
  // Bytes and runes to show: up to the NUL, or the precision's runes.
  std::size_t bytes;
  long long runes = utf8_prefix(s, (spec.flags & FmtPrec) ? spec.prec : -1, &bytes);
  return w.field(
             spec.flags, spec.width, runes, bytes, [&](char *to) ZK_FMT_INLINE { std::memcpy(to, s, bytes); },
             [&]() ZK_FMT_INLINE { return w.put_utf8(s, bytes); })
             ? kOk
             : kFailed;
}

template <class Unit> [[gnu::always_inline]] inline int convert_string(Writer<Unit> &w, const Spec &spec) {
  const char *s = va_arg(w.record()->args, const char *);
  return string_verb(w, spec, s ? s : nil_text());
}

} // namespace zk::fmt::detail

#endif
