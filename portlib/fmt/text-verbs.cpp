// Text verbs S (Rune string), c (one byte) and C (one rune); s is in
// text-verbs.h. Widths and precisions of s and S count runes, so text
// aligns by character and is never cut inside one.
#include "fmt-engine.h"
#include "fmt-writer.h"
#include "text-verbs.h"

#include <cstring>

namespace zk::fmt::detail {

template <class Unit> int convert_runes(Writer<Unit> &w) {
  Fmt *f = w.record();
  const Rune *s = va_arg(f->args, const Rune *);
  if (s == nullptr) return string_verb(w, described_verb(f), nil_text()); // the same text as the s verb gives
  long long max = (f->flags & FmtPrec) ? f->prec : -1;
  long long runes = 0;
  while (runes != max && s[runes] != 0) runes++;
  return w.field(runes, [&] {
    for (long long i = 0; i < runes; i++)
      if (!w.put_rune(s[i])) return false;
    return true;
  }) ? kOk : kFailed;
}

// One byte, as C prints it: in a rune sink it becomes the rune of that value.
template <class Unit> int convert_char(Writer<Unit> &w) {
  auto b = static_cast<unsigned char>(va_arg(w.record()->args, int));
  return w.field(1, [&] { return w.put(static_cast<Unit>(b)); }) ? kOk : kFailed;
}

template <class Unit> int convert_rune(Writer<Unit> &w) {
  auto r = static_cast<Rune>(va_arg(w.record()->args, int));
  return w.field(1, [&] { return w.put_rune(r); }) ? kOk : kFailed;
}

template int convert_runes(Writer<char> &);
template int convert_runes(Writer<Rune> &);
template int convert_char(Writer<char> &);
template int convert_char(Writer<Rune> &);
template int convert_rune(Writer<char> &);
template int convert_rune(Writer<Rune> &);

} // namespace zk::fmt::detail
