// Line reading: Brdline hands out a line where it lies in the buffer; Blinelen tells its length.
#include <bufferedio/biobuf.h>

#include <cstring>
#include <unistd.h>

namespace {

// Brdline when the buffered bytes hold no delimiter: gathers the rest of the
// line at the start of the buffer and reads on. Kept out of line so that a
// line already buffered saves no registers for it.
[[gnu::noinline]] void *gather(Biobuf *bp, unsigned char d) {
  int j = -bp->icount;
  if (j == 0 && bp->state != Bractive) {
    if (bp->state == Bracteof) bp->state = Bractive;
    bp->rdline = 0;
    bp->gbuf = bp->ebuf;
    return nullptr;
  }
  if (j >= bp->bsize) {
    // More than bsize bytes are buffered only when some were pushed back in
    // front of a full buffer; icount keeps them, or they would be lost.
    bp->gbuf = bp->bbuf;
    bp->rdline = bp->bsize;
    return nullptr;
  }
  std::memmove(bp->bbuf, bp->ebuf - j, j);
  bp->gbuf = bp->bbuf;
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

} // namespace

extern "C" void *Brdline(Biobuf *bp, int delim) {
  // A line already buffered: one search, no copy. With nothing buffered the
  // search is empty and gather looks at the state. The count is negated
  // unsigned, as in Bgetc, so that its load is not a sign-extending one.
  auto d = static_cast<unsigned char>(delim);
  unsigned j = 0u - static_cast<unsigned>(bp->icount);
  unsigned char *p = bp->ebuf - j;
  if (auto *q = static_cast<unsigned char *>(std::memchr(p, d, j))) {
    int k = static_cast<int>(q - p) + 1;
    bp->rdline = k;
    bp->icount += k;
    return p;
  }
  return gather(bp, d);
}

extern "C" int Blinelen(Biobuf *bp) {
  return bp->rdline;
}
