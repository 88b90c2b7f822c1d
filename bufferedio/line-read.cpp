// Line reading: Brdline hands out a line where it lies in the buffer; Blinelen tells its length.
#include <bufferedio/biobuf.h>

#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The rest of Brdline's search, from q on, past the blocks searched inline:
// memchr, then gather if the delimiter is not buffered. Out of line, so that
// the search in blocks saves no registers for the call.
[[gnu::noinline]] void *search_on(Biobuf *bp, unsigned char *p, unsigned char *q, unsigned char d) {
  if (auto *f = static_cast<unsigned char *>(std::memchr(q, d, static_cast<size_t>(bp->ebuf - q)))) {
    int k = static_cast<int>(f - p) + 1;
    bp->rdline = k;
    bp->icount += k;
    return p;
  }
  return gather(bp, d);
}

} // namespace

extern "C" void *Brdline(Biobuf *bp, int delim) {
  // A line already buffered: one search, no copy. With nothing buffered the
  // search is empty and gather looks at the state. The count is negated
  // unsigned, as in Bgetc, so that its load is not a sign-extending one.
  auto d = static_cast<unsigned char>(delim);
  unsigned j = 0u - static_cast<unsigned>(bp->icount);
  unsigned char *p = bp->ebuf - j;
  unsigned char *q = p;
#if defined(__SSE2__)
  // Most lines are short: their first two blocks of 64 bytes, where whole
  // blocks are buffered, are searched here 16 bytes at a time, without a
  // call (memchr's call and set-up cost about as much as the search of a
  // short line). A longer line goes on with memchr, faster over long runs.
  const __m128i dv = _mm_set1_epi8(static_cast<char>(d));
  for (int n = 0; n < 2 && bp->ebuf - q >= 64; n++, q += 64) {
    auto eq = [&](int o) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + o));
      return static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dv))));
    };
    if (unsigned long long m = eq(0) | eq(16) << 16 | eq(32) << 32 | eq(48) << 48) {
      int k = static_cast<int>(q - p) + __builtin_ctzll(m) + 1;
      bp->rdline = k;
      bp->icount += k;
      return p;
    }
  }
#endif
  return search_on(bp, p, q, d);
}

extern "C" int Blinelen(Biobuf *bp) {
  return bp->rdline;
}
