// Number input: Bgetd scans a decimal number from the stream with fmtcharstod.
#include <bufferedio/biobuf.h>

namespace {

struct bgetd {
  Biobuf *b;
  int eof;
  int digits; // a digit came before the end of input
};

// The scanner's reader: one byte of the stream, noting end of input and
// whether a digit came before it.
int Bgetdf(void *vp) {
  auto *bg = static_cast<bgetd *>(vp);
  int c = Bgetc(bg->b);
  if (c == Beof)
    bg->eof = 1;
  else if (c >= '0' && c <= '9')
    bg->digits = 1;
  return c;
}

} // namespace

extern "C" int Bgetd(Biobuf *bp, double *dp) {
  bgetd bg = {bp, 0, 0};
  double d = fmtcharstod(Bgetdf, &bg);
  // A number that ends the input is kept; there is no byte after it to push back.
  if (bg.eof) {
    if (!bg.digits) return -1;
  } else {
    Bungetc(bp); // the byte that ended the number
  }
  *dp = d;
  return 1;
}
