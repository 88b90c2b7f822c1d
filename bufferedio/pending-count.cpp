// Bbuffered: bytes buffered and not taken, or waiting to be written.
#include <bufferedio/biobuf.h>

extern "C" int Bbuffered(Biobuf *bp) {
  switch (bp->state) {
  case Bractive:
  case Bracteof:
    return -bp->icount;
  case Bwactive:
    return bp->bsize + bp->ocount;
  case Binactive:
    return 0;
  default:
    fprint(2, "Bbuffered: unknown state %d\n", bp->state);
    return 0;
  }
}
