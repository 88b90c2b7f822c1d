// Number input: Bgetd scans a decimal number from the stream with fmtcharstod.
#include <bufferedio/biobuf.h>

namespace {

struct bgetd {
  Biobuf *b;
  int eof;
};

// The scanner's reader: one byte of the stream, noting end of input.
int Bgetdf(void *vp) {
  auto *bg = static_cast<bgetd *>(vp);
  int c = Bgetc(bg->b);
  if (c == Beof) bg->eof = 1;
  return c;
}

} // namespace

extern "C" int Bgetd(Biobuf *bp, double *dp) {
  bgetd bg = {bp, 0};
  double d = fmtcharstod(Bgetdf, &bg);
  if (bg.eof) return -1;
  Bungetc(bp); // the byte that ended the number
  *dp = d;
  return 1;
}
