// Text verbs: s (UTF-8 string), S (Rune string), c (one byte), C (one rune)
// and %. Widths and precisions of s and S count runes, so text aligns by
// character and is never cut inside one.
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstring>

namespace zk::fmt::detail {
namespace {

template <class Unit> int string_verb(Writer<Unit> &w, const char *s) {
  Fmt *f = w.record();
  if ((f->flags & (FmtWidth | FmtPrec)) == 0) {
    // Neither padding nor a limit: no rune needs counting, and the text up
    // to the NUL goes out whole.
    return w.put_utf8(s, std::strlen(s)) ? kOk : kFailed;
  }
  // Bytes and runes to show: up to the NUL, or the precision's runes.
  std::size_t bytes;
  long long runes = utf8_prefix(s, (f->flags & FmtPrec) ? f->prec : -1, &bytes);
  return w.field(runes, [&] { return w.put_utf8(s, bytes); }) ? kOk : kFailed;
}

} // namespace

template <class Unit> int convert_string(Writer<Unit> &w) {
  const char *s = va_arg(w.record()->args, const char *);
  return string_verb(w, s ? s : kNil);
}

template <class Unit> int convert_runes(Writer<Unit> &w) {
  Fmt *f = w.record();
  const Rune *s = va_arg(f->args, const Rune *);
  if (s == nullptr) return string_verb(w, kNil); // the same text as the s verb gives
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

template int convert_string(Writer<char> &);
template int convert_string(Writer<Rune> &);
template int convert_runes(Writer<char> &);
template int convert_runes(Writer<Rune> &);
template int convert_char(Writer<char> &);
template int convert_char(Writer<Rune> &);
template int convert_rune(Writer<char> &);
template int convert_rune(Writer<Rune> &);

} // namespace zk::fmt::detail
