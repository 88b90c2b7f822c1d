// Formatted output: Bprint and Bvprint format straight into the stream's buffer.
#include <bufferedio/biobuf.h>

namespace {

// Flush callback: the window is the stream's free room; writing the buffer
// out makes the whole buffer the window again.
int stream_flush(Fmt *f) {
  auto *bp = static_cast<Biobuf *>(f->farg);
  bp->ocount = static_cast<int>(static_cast<uchar *>(f->to) - bp->ebuf);
  if (Bflush(bp) == Beof) return 0;
  f->start = f->to = bp->ebuf + bp->ocount;
  f->stop = bp->ebuf;
  return 1;
}

} // namespace

extern "C" int Bvprint(Biobuf *bp, const char *fmt, va_list args) {
  if (bp->state != Bwactive) return -1;
  Fmt f;
  f.runes = 0;
  f.start = f.to = bp->ebuf + bp->ocount;
  f.stop = bp->ebuf;
  f.flush = stream_flush;
  f.farg = bp;
  f.nfmt = 0;
  f.flags = 0;
  fmtlocaleinit(&f, nullptr, nullptr, nullptr);
  va_copy(f.args, args);
  int n = dofmt(&f, fmt);
  va_end(f.args);
  // What the engine left in the window is waiting output now; a failed
  // flush has already stopped the stream.
  if (bp->state == Bwactive) bp->ocount = static_cast<int>(static_cast<uchar *>(f.to) - bp->ebuf);
  return n;
}

extern "C" int Bprint(Biobuf *bp, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = Bvprint(bp, fmt, args);
  va_end(args);
  return n;
}
