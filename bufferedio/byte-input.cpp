// Byte input: Bgetc with its refill, and Bungetc.
#include "stream.h"

#include <cstring>
#include <unistd.h>

namespace zk::bufferedio::detail {

int refill(Biobuf *bp) {
  if (bp->state != Bractive) {
    // End of file is reported once more without reading, then re-armed.
    if (bp->state == Bracteof) {
      bp->state = Bractive;
      return 0;
    }
    return -1;
  }
  // The last bytes stay reachable by push-back across the refill.
  std::memcpy(bp->bbuf - Bungetsize, bp->ebuf - Bungetsize, Bungetsize);
  ssize_t n = read(bp->fid, bp->bbuf, bp->bsize);
  if (n <= 0) {
    bp->state = n == 0 ? Bracteof : Binactive;
    return n == 0 ? 0 : -1;
  }
  if (n < bp->bsize) {
    // Data always ends at ebuf; the push-back room travels with it.
    std::memmove(bp->ebuf - n - Bungetsize, bp->bbuf - Bungetsize, n + Bungetsize);
    bp->gbuf = bp->ebuf - n;
  } else {
    bp->gbuf = bp->bbuf;
  }
  bp->icount = static_cast<int>(-n);
  bp->offset += n;
  return static_cast<int>(n);
}

} // namespace zk::bufferedio::detail

namespace {

// Bgetc's slow path, kept out of line so that the common path makes no call.
[[gnu::noinline]] int refill_and_take(Biobuf *bp) {
  if (zk::bufferedio::detail::refill(bp) <= 0) return Beof;
  int i = bp->icount;
  bp->icount = i + 1;
  return bp->ebuf[i];
}

} // namespace

// The count is loaded as the 32 bits it was stored as and the byte reached
// through its unsigned negation, so that no compiler folds a sign extension
// into the load: some processors hand the count just stored by the last call
// to a plain load at once but make a sign-extending load wait for the store,
// which made byte loops up to three times slower.
extern "C" int Bgetc(Biobuf *bp) {
  int i = bp->icount;
  if (i != 0) [[likely]] {
    bp->icount = i + 1;
    return *(bp->ebuf - (0u - static_cast<unsigned>(i)));
  }
  return refill_and_take(bp);
}

extern "C" int Bungetc(Biobuf *bp) {
  if (bp->state == Bracteof) bp->state = Bractive;
  if (bp->state != Bractive) return Beof;
  // Never step in front of the push-back room: the next Bgetc would read
  // outside the buffer storage.
  if (bp->icount <= -(bp->bsize + Bungetsize)) return Beof;
  bp->icount--;
  return 1;
}
