/* Buffered I/O: the Biobuf stream over a file descriptor. */
#ifndef ZK_BUFFEREDIO_BIOBUF_H
#define ZK_BUFFEREDIO_BIOBUF_H

#include <fcntl.h>
#include <portlib/portlib.h>
#include <stdarg.h>

enum {
  Bsize = 8192,      /* bytes of the buffer inside the record */
  Bungetsize = 4,    /* push-back room in front of the buffer: one whole encoded rune (UTFmax) */
  Bmagic = 0x314159, /* flag of a stream that Bopen made: Bterm closes and frees it */
  Beof = -1,         /* end of input, failure, or an operation the state does not allow */
  Bbad = -2,
  Binactive = 0, /* states: no I/O */
  Bractive,      /* reading */
  Bwactive,      /* writing */
  Bracteof,      /* reading, and the last refill met end of file */
  Bend
};

/*
 * A stream. Both counts are offsets from ebuf and never positive: while
 * reading the next byte is ebuf[icount]; while writing the next byte is stored
 * at ebuf[ocount]. offset is the descriptor's position as the stream last
 * left it (the position of ebuf while reading, of bbuf while writing).
 */
typedef struct Biobuf Biobuf;
struct Biobuf {
  int icount;                  /* -(bytes buffered and not yet taken) */
  int ocount;                  /* -(room left for output) */
  int rdline;                  /* length of the last line of Brdline, or the bytes it left buffered */
  int runesize;                /* bytes of the last rune of Bgetrune; 0 after Bungetrune */
  int state;                   /* Binactive, Bractive, Bwactive or Bracteof */
  int fid;                     /* the file descriptor */
  int flag;                    /* Bmagic when Bopen made the stream; set-up's and tear-down's */
  vlong offset;                /* descriptor position, see above */
  int bsize;                   /* bytes in the buffer */
  uchar *bbuf;                 /* first byte of the buffer */
  uchar *ebuf;                 /* one past its last byte: bbuf + bsize */
  uchar *gbuf;                 /* reading: first byte of valid data, up to ebuf */
  uchar b[Bungetsize + Bsize]; /* push-back room, then the buffer */
};

#ifdef __cplusplus
extern "C" {
#endif
/* What the shared object exports: the library is built with hidden visibility. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* ---- Set-up and tear-down ---- */

/* Sets bp up over open fd for reading (O_RDONLY) or writing (O_WRONLY): 0; Beof for any other mode, with
   bp set up inactive. */
int Binit(Biobuf *bp, int fd, int mode);
/* Opens name to read (O_RDONLY) or creates/truncates it to write (O_WRONLY): a heap stream, or null. */
Biobuf *Bopen(const char *name, int mode);
/* Flushes output; closes and frees a Bopen stream, else makes it inactive: 0, or Beof if output was lost
   since set-up. */
int Bterm(Biobuf *bp);
/* The stream's file descriptor. */
int Bfildes(Biobuf *bp);

/* ---- Input ---- */

/* The next byte (0 to 255); Beof at end of input, after a failed read, or on a stream not reading. */
int Bgetc(Biobuf *bp);
/* Pushes the last byte taken back: 1; Beof on a stream not reading or past the push-back room. */
int Bungetc(Biobuf *bp);
/* The next rune (Runeerror for an ill-formed sequence), or Beof. */
int32 Bgetrune(Biobuf *bp);
/* Pushes back the bytes of the rune that Bgetrune delivered last: 1, or Beof on a stream not reading. */
int Bungetrune(Biobuf *bp);
/* Scans a decimal number into *dp and pushes back the byte after it: 1 (also for a number that ends the
   input); -1 (nothing stored) when the end of input came before any digit. */
int Bgetd(Biobuf *bp, double *dp);
/* The next line through delim, in the buffer until the next operation; null: see Blinelen. */
void *Brdline(Biobuf *bp, int delim);
/* Bytes of Brdline's line; after null: bsize (longer line), the unfinished line's bytes, or 0 (no input). */
int Blinelen(Biobuf *bp);
/* The next line as a heap string (free it), delim kept or, with nulldelim, made NUL; null at the end. */
char *Brdstr(Biobuf *bp, int delim, int nulldelim);
/* Reads count bytes, fewer at end of input: the count read, 0 at end of input, Beof on failure. */
long Bread(Biobuf *bp, void *ap, long count);

/* ---- Output ---- */

/* Stores the byte c, writing a full buffer out: 0; Beof on a failed write or a stream not writing. */
int Bputc(Biobuf *bp, int c);
/* Writes count bytes through the buffer: count; Beof on a failed write or a stream not writing. */
long Bwrite(Biobuf *bp, const void *ap, long count);
/* Formats into the stream's own buffer: the bytes formatted, or -1 (also on a stream not writing). */
int Bprint(Biobuf *bp, const char *fmt, ...) ZK_PRINTF_CHECK(2, 3);
int Bvprint(Biobuf *bp, const char *fmt, va_list args) ZK_PRINTF_CHECK(2, 0);
/* Writes waiting output (a failure stops the stream) or drops buffered input: 0, or Beof. */
int Bflush(Biobuf *bp);

/* ---- Position ---- */

/* The logical position; -1, with a message on descriptor 2, on a stream that is not active. */
vlong Boffset(Biobuf *bp);
/* Seeks from the start (base 0), the position (1) or the end (2): the new position, or -1. */
vlong Bseek(Biobuf *bp, vlong offset, int base);
/* Bytes buffered and not taken (reading) or waiting to be written (writing); 0 otherwise. */
int Bbuffered(Biobuf *bp);

/* ---- Inline fast paths ---- */

/*
 * BGETC and BPUTC behave exactly as Bgetc and Bputc: a byte that is buffered
 * (or room that is free) is handled here without a call, everything else by
 * the function itself.
 */
static inline int BGETC(Biobuf *bp) {
  int i = bp->icount;
  if (i != 0) {
    bp->icount = i + 1;
    /* Through the count's unsigned negation, so that it is never loaded sign-extended: some processors
       make such a load of a count just stored wait for the store. */
    return *(bp->ebuf - (0u - (unsigned)i));
  }
  return Bgetc(bp);
}

static inline int BPUTC(Biobuf *bp, int c) {
  int i = bp->ocount;
  if (i != 0) {
    bp->ebuf[i] = (uchar)c;
    bp->ocount = i + 1;
    return 0;
  }
  return Bputc(bp, c);
}

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif
