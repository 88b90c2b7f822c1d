// Rune input: Bgetrune gathers one UTF-8 sequence through Bgetc; Bungetrune gives it back.
#include <bufferedio/biobuf.h>

namespace {

// Bgetrune after a first byte of Runeself or more: gathers the rest of the
// sequence. Out of line, so that a one-byte rune saves no registers and sets
// up no buffer.
[[gnu::noinline]] int32 gather_rune(Biobuf *bp, int c) {
  char str[UTFmax] = {static_cast<char>(c)};
  int count = 1;
  do {
    c = Bgetc(bp);
    if (c < 0) return c;
    str[count++] = static_cast<char>(c);
  } while (!fullrune(str, count));
  Rune r;
  bp->runesize = chartorune(&r, str);
  // Bytes gathered past an ill-formed sequence belong to what follows it.
  while (count > bp->runesize) {
    Bungetc(bp);
    count--;
  }
  return static_cast<int32>(r);
}

} // namespace

// The first byte through the inline fast path of Bgetc: a buffered byte costs
// no call.
extern "C" int32 Bgetrune(Biobuf *bp) {
  int c = BGETC(bp);
  if (c < Runeself) { // a one-byte rune, or Beof
    bp->runesize = 1;
    return c;
  }
  return gather_rune(bp, c);
}

extern "C" int Bungetrune(Biobuf *bp) {
  if (bp->state == Bracteof) bp->state = Bractive;
  if (bp->state != Bractive) return Beof;
  if (bp->icount - bp->runesize < -(bp->bsize + Bungetsize)) return Beof;
  bp->icount -= bp->runesize;
  bp->runesize = 0;
  return 1;
}
