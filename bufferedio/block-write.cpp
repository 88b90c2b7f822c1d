// Bwrite: block output through the buffer; the buffer leaves in writes of bsize bytes.
#include <bufferedio/biobuf.h>

#include <cstring>

extern "C" long Bwrite(Biobuf *bp, const void *ap, long count) {
  if (bp->state != Bwactive) return Beof;
  auto *p = static_cast<const unsigned char *>(ap);
  long done = 0;
  while (done < count) {
    int n = -bp->ocount;
    if (n == 0) {
      if (Bflush(bp) == Beof) return Beof;
      n = -bp->ocount;
    }
    if (n > count - done) n = static_cast<int>(count - done);
    std::memcpy(bp->ebuf + bp->ocount, p + done, n);
    bp->ocount += n;
    done += n;
  }
  return done;
}
