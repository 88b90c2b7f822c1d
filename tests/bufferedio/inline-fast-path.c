/* BGETC and BPUTC compiled as C: the header's fast paths are C too. */
#include <bufferedio/biobuf.h>

int c_bgetc(Biobuf *bp) {
  return BGETC(bp);
}

int c_bputc(Biobuf *bp, int c) {
  return BPUTC(bp, c);
}
