// Bread: block input, served from the buffer and refilled as Bgetc refills it.
#include "stream.h"

#include <cstring>

extern "C" long Bread(Biobuf *bp, void *ap, long count) {
  auto *p = static_cast<unsigned char *>(ap);
  long done = 0;
  while (done < count) {
    int n = -bp->icount;
    if (n == 0) {
      n = zk::bufferedio::detail::refill(bp);
      if (n < 0 && done == 0) return Beof;
      if (n <= 0) break;
    }
    if (n > count - done) n = static_cast<int>(count - done);
    std::memcpy(p + done, bp->ebuf + bp->icount, n);
    bp->icount += n;
    done += n;
  }
  return done;
}
