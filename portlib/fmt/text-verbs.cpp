// Text verbs: s (UTF-8 string), S (Rune string), c (one byte), C (one rune)
// and %. Widths and precisions of s and S count runes, so text aligns by
// character and is never cut inside one.
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstring>

namespace zk::fmt::detail {
namespace {

constexpr char kNil[] = "<nil>";

// Runs body(writer) between the blanks that pad runes to the record's width.
template <class Unit, class Body> int padded(Fmt *f, long long runes, Body body) {
  Writer<Unit> w(f);
  bool left = f->flags & FmtLeft;
  long long width = (f->flags & FmtWidth) ? f->width : 0;
  std::size_t pad = width > runes ? static_cast<std::size_t>(width - runes) : 0;
  if (!left && !w.fill(' ', pad)) return -1;
  if (!body(w)) return -1;
  if (left && !w.fill(' ', pad)) return -1;
  return 0;
}

template <class Unit> int string_verb(Fmt *f, const char *s) {
  if ((f->flags & (FmtWidth | FmtPrec)) == 0) {
    // Neither padding nor a limit: no rune needs counting, and the text up
    // to the NUL goes out whole.
    Writer<Unit> w(f);
    return w.put_utf8(s, std::strlen(s)) ? 0 : -1;
  }
  // Bytes and runes to show: up to the NUL, or the precision's runes.
  std::size_t bytes;
  long long runes = utf8_prefix(s, (f->flags & FmtPrec) ? f->prec : -1, &bytes);
  return padded<Unit>(f, runes, [&](Writer<Unit> &w) { return w.put_utf8(s, bytes); });
}

template <class Unit> int runes_verb(Fmt *f, const Rune *s) {
  long long max = (f->flags & FmtPrec) ? f->prec : -1;
  long long runes = 0;
  while (runes != max && s[runes] != 0) runes++;
  return padded<Unit>(f, runes, [&](Writer<Unit> &w) {
    for (long long i = 0; i < runes; i++)
      if (!w.put_rune(s[i])) return false;
    return true;
  });
}

template <class Unit> int rune_verb(Fmt *f, Rune r) {
  return padded<Unit>(f, 1, [&](Writer<Unit> &w) { return w.put_rune(r); });
}

} // namespace

int convert_string(Fmt *f) {
  const char *s = va_arg(f->args, const char *);
  if (s == nullptr) s = kNil;
  return f->runes ? string_verb<Rune>(f, s) : string_verb<char>(f, s);
}

int convert_runes(Fmt *f) {
  const Rune *s = va_arg(f->args, const Rune *);
  if (s == nullptr) {
    // "<nil>" is ASCII: the same text as the s verb gives.
    return f->runes ? string_verb<Rune>(f, kNil) : string_verb<char>(f, kNil);
  }
  return f->runes ? runes_verb<Rune>(f, s) : runes_verb<char>(f, s);
}

// One byte, as C prints it: in a rune sink it becomes the rune of that value.
int convert_char(Fmt *f) {
  auto b = static_cast<unsigned char>(va_arg(f->args, int));
  if (f->runes) return rune_verb<Rune>(f, b);
  return padded<char>(f, 1, [&](Writer<char> &w) { return w.put(static_cast<char>(b)); });
}

int convert_rune(Fmt *f) {
  auto r = static_cast<Rune>(va_arg(f->args, int));
  return f->runes ? rune_verb<Rune>(f, r) : rune_verb<char>(f, r);
}

int convert_percent(Fmt *f) {
  if (f->runes) {
    Writer<Rune> w(f);
    return w.put('%') ? 0 : -1;
  }
  Writer<char> w(f);
  return w.put('%') ? 0 : -1;
}

} // namespace zk::fmt::detail
