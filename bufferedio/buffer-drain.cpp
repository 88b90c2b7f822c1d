// Bflush: writes waiting output with one write call, or drops buffered input.
#include <bufferedio/biobuf.h>

#include "stream.h"

#include <unistd.h>

extern "C" int Bflush(Biobuf *bp) {
  switch (bp->state) {
  case Bwactive: {
    int n = bp->bsize + bp->ocount;
    if (n == 0) return 0;
    if (write(bp->fid, bp->bbuf, n) != n) {
      // No second try: the waiting bytes are lost and the stream stops.
      bp->state = Binactive;
      bp->ocount = 0;
      bp->flag |= zk::bufferedio::detail::kOutputLost;
      return Beof;
    }
    bp->offset += n;
    bp->ocount = -bp->bsize;
    return 0;
  }
  case Bracteof:
    bp->state = Bractive;
    [[fallthrough]];
  case Bractive:
    bp->icount = 0;
    bp->gbuf = bp->ebuf;
    return 0;
  default:
    return Beof;
  }
}
