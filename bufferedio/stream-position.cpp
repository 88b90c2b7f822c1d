// Boffset: the logical position of a stream, computed from the record.
#include <bufferedio/biobuf.h>

extern "C" vlong Boffset(Biobuf *bp) {
  switch (bp->state) {
  case Bractive:
  case Bracteof:
    return bp->offset + bp->icount;
  case Bwactive:
    return bp->offset + (bp->bsize + bp->ocount);
  default:
    fprint(2, "Boffset: unknown state %d\n", bp->state);
    return -1;
  }
}
