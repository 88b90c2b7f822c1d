// The quoted-string verbs q (UTF-8 string) and Q (Rune string), installed by
// quotefmtinstall.
//
// Rule: text is shown as it is unless it is empty or holds a blank (space,
// tab, newline, carriage return, vertical tab, form feed) or a quote (' or
// "); such text is enclosed in single quotes, each single quote inside
// doubled. The precision counts runes taken from the text; the width counts
// runes of the output, quotes included.
#include "fmt-engine.h"
#include "fmt-writer.h"

namespace zk::fmt::detail {
namespace {

constexpr bool needs_quotes(Rune c) {
  switch (c) {
  case ' ':
  case '\t':
  case '\n':
  case '\r':
  case '\v':
  case '\f':
  case '\'':
  case '"':
    return true;
  default:
    return false;
  }
}

// Reads the runes of a UTF-8 or a Rune string.
struct Utf8Source {
  const char *s;
  Rune next(std::size_t *len) const {
    Rune r = static_cast<unsigned char>(*s);
    *len = 1;
    if (r >= Runeself) *len = static_cast<std::size_t>(chartorune(&r, s));
    return r;
  }
  void advance(std::size_t len) { s += len; }
};

struct RuneSource {
  const Rune *s;
  Rune next(std::size_t *len) const {
    *len = 1;
    return *s;
  }
  void advance(std::size_t len) { s += len; }
};

template <class Unit, class Source> int quoted(Fmt *f, Source src) {
  long long max = (f->flags & FmtPrec) ? f->prec : -1;
  // First pass: runes shown, quotes needed, single quotes to double.
  long long runes = 0, doubled = 0;
  bool quote = false;
  std::size_t len;
  for (Source p = src; runes != max; runes++) {
    Rune c = p.next(&len);
    if (c == 0) break;
    if (needs_quotes(c)) quote = true;
    if (c == '\'') doubled++;
    p.advance(len);
  }
  if (runes == 0) quote = true;
  long long shown = runes + (quote ? doubled + 2 : 0);

  Writer<Unit> w(f);
  return w.field(shown, [&] {
    if (quote && !w.put('\'')) return false;
    for (long long i = 0; i < runes; i++) {
      Rune c = src.next(&len);
      if constexpr (std::is_same_v<Source, Utf8Source>) {
        if (!w.put_utf8(src.s, len)) return false;
      } else {
        if (!w.put_rune(c)) return false;
      }
      if (quote && c == '\'' && !w.put('\'')) return false;
      src.advance(len);
    }
    return !quote || w.put('\'');
  }) ? kOk : kFailed;
}

} // namespace

int convert_quoted(Fmt *f) {
  const char *s = va_arg(f->args, const char *);
  if (s == nullptr) s = kNil;
  return f->runes ? quoted<Rune>(f, Utf8Source{s}) : quoted<char>(f, Utf8Source{s});
}

int convert_quoted_runes(Fmt *f) {
  const Rune *s = va_arg(f->args, const Rune *);
  if (s == nullptr) // the same text as the q verb gives
    return f->runes ? quoted<Rune>(f, Utf8Source{kNil}) : quoted<char>(f, Utf8Source{kNil});
  return f->runes ? quoted<Rune>(f, RuneSource{s}) : quoted<char>(f, RuneSource{s});
}

} // namespace zk::fmt::detail

extern "C" void quotefmtinstall(void) {
  fmtinstall('q', zk::fmt::detail::convert_quoted);
  fmtinstall('Q', zk::fmt::detail::convert_quoted_runes);
}
