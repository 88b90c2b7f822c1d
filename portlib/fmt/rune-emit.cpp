// fmtrune: one code point into a byte or rune sink.
#include "fmt-writer.h"

namespace {

using zk::fmt::detail::Writer;

template <class Unit> int emit(Fmt *f, Rune r) {
  Writer<Unit> w(f);
  return w.put_rune(r) ? 0 : -1;
}

} // namespace

extern "C" int fmtrune(Fmt *f, int r) {
  // Taken as the unsigned code point it names: a negative value is no rune
  // and encodes as Runeerror in a byte sink.
  auto c = static_cast<Rune>(r);
  return f->runes ? emit<Rune>(f, c) : emit<char>(f, c);
}
