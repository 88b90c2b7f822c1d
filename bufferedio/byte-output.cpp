// Byte output: Bputc stores into the buffer and writes it out when full.
#include <bufferedio/biobuf.h>

namespace {

// Bputc's slow path: the buffer is full or the stream is not writing. A
// reading stream is refused rather than flushed: its Bflush would drop the
// input and still make no room.
[[gnu::noinline]] int flush_and_put(Biobuf *bp, int c) {
  if (bp->state != Bwactive || Bflush(bp) == Beof) return Beof;
  int i = bp->ocount;
  if (i == 0) return Beof;
  bp->ebuf[i] = static_cast<unsigned char>(c);
  bp->ocount = i + 1;
  return 0;
}

} // namespace

extern "C" int Bputc(Biobuf *bp, int c) {
  int i = bp->ocount;
  if (i != 0) [[likely]] {
    bp->ebuf[i] = static_cast<unsigned char>(c);
    bp->ocount = i + 1;
    return 0;
  }
  return flush_and_put(bp, c);
}
