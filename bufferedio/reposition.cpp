// Bseek: moves the logical position, inside the valid data without a system call.
#include <bufferedio/biobuf.h>

#include <unistd.h>

namespace {

// Seeks the descriptor and makes the position it reports the stream's offset.
// A failed seek does not move the descriptor, but offset may already be off
// (a short write before it), so offset takes the descriptor's real position;
// a descriptor that has none (a pipe) keeps the offset it had.
vlong seek_descriptor(Biobuf *bp, vlong offset, int base) {
  vlong pos = lseek64(bp->fid, offset, base);
  if (pos >= 0) {
    bp->offset = pos;
    return pos;
  }
  vlong real = lseek64(bp->fid, 0, SEEK_CUR);
  if (real >= 0) bp->offset = real;
  return pos;
}

} // namespace

extern "C" vlong Bseek(Biobuf *bp, vlong offset, int base) {
  switch (bp->state) {
  case Bwactive:
    // The flush puts the descriptor at the logical position; a failed one
    // leaves the stream inactive, and the seek happens all the same.
    Bflush(bp);
    return seek_descriptor(bp, offset, base);
  case Bracteof:
    bp->state = Bractive;
    bp->icount = 0;
    bp->gbuf = bp->ebuf;
    [[fallthrough]];
  case Bractive: {
    vlong n = offset;
    if (base == 1) {
      n += Boffset(bp);
      base = 0;
    }
    if (base == 0) {
      // Inside the valid data: move the read position only.
      vlong d = n - Boffset(bp);
      vlong bufsz = bp->ebuf - bp->gbuf;
      if (-bufsz <= d && d <= bufsz) {
        bp->icount += static_cast<int>(d);
        if (d >= 0 && bp->icount <= 0) return n;
        if (d < 0 && bufsz >= -bp->icount) return n;
      }
    }
    bp->icount = 0;
    bp->gbuf = bp->ebuf;
    return seek_descriptor(bp, n, base);
  }
  default:
    fprint(2, "Bseek: unknown state %d\n", bp->state);
    return -1;
  }
}
