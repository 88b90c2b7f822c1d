// Line reading: Brdline hands out a line where it lies in the buffer; Blinelen tells its length.
#include <bufferedio/biobuf.h>

#include <cstring>
#include <unistd.h>

extern "C" void *Brdline(Biobuf *bp, int delim) {
  auto d = static_cast<unsigned char>(delim);
  int j = -bp->icount;
  if (j == 0 && bp->state != Bractive) {
    if (bp->state == Bracteof) bp->state = Bractive;
    bp->rdline = 0;
    bp->gbuf = bp->ebuf;
    return nullptr;
  }

  // A line already buffered: one search, no copy.
  unsigned char *p = bp->ebuf - j;
  if (auto *q = static_cast<unsigned char *>(std::memchr(p, d, j))) {
    int k = static_cast<int>(q - p) + 1;
    bp->rdline = k;
    bp->icount += k;
    return p;
  }

  // Gather the rest of the line at the start of the buffer.
  if (j < bp->bsize) std::memmove(bp->bbuf, p, j);
  bp->gbuf = bp->bbuf;
  if (j >= bp->bsize) {
    // More than bsize bytes are buffered only when some were pushed back in
    // front of a full buffer; icount keeps them, or they would be lost.
    bp->rdline = bp->bsize;
    return nullptr;
  }
  for (;;) {
    ssize_t n = read(bp->fid, bp->bbuf + j, bp->bsize - j);
    if (n <= 0) {
      // End of input or a failed read: the unfinished line goes back to
      // the end of the buffer, where buffered data always ends.
      std::memmove(bp->ebuf - j, bp->bbuf, j);
      bp->icount = -j;
      bp->rdline = j;
      bp->gbuf = bp->ebuf - j;
      return nullptr;
    }
    bp->offset += n;
    // Only the new bytes are searched.
    auto *q = static_cast<unsigned char *>(std::memchr(bp->bbuf + j, d, n));
    j += static_cast<int>(n);
    if (q) {
      if (j < bp->bsize) {
        std::memmove(bp->ebuf - j, bp->bbuf, j);
        bp->gbuf = bp->ebuf - j;
      }
      int k = static_cast<int>(q - bp->bbuf) + 1;
      bp->rdline = k;
      bp->icount = k - j;
      return bp->ebuf - j;
    }
    if (j >= bp->bsize) {
      bp->rdline = bp->bsize;
      bp->icount = -bp->bsize;
      bp->gbuf = bp->bbuf;
      return nullptr;
    }
  }
}

extern "C" int Blinelen(Biobuf *bp) {
  return bp->rdline;
}
