/* UTF-8 codec and string helpers over 32-bit Runes. */
#ifndef ZK_PORTLIB_UTF_H
#define ZK_PORTLIB_UTF_H

#include <portlib/portlib.h>

enum {
  UTFmax = 4,          /* bytes of one encoded rune at most */
  Runesync = 0x80,     /* bytes below this are one-byte characters, never part of a sequence */
  Runeself = 0x80,     /* runes below this are one byte and stand for themselves */
  Runeerror = 0xFFFD,  /* what an invalid sequence decodes to */
  Runemax = 0x10FFFF,  /* largest valid rune */
};

#ifdef __cplusplus
extern "C" {
#endif
/* What the shared object exports: the library is built with hidden visibility. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/*
 * Decodes one sequence at s into *r and returns the bytes consumed (at least
 * 1). A NUL gives 0 and 1. Invalid, overlong, surrogate and out-of-range
 * sequences give Runeerror and consume 1 byte; the NUL ending a string is
 * never consumed as part of a sequence.
 */
int chartorune(Rune *r, const char *s);
/* Nonzero when n bytes at s hold a whole sequence for chartorune; always for n >= UTFmax. */
int fullrune(const char *s, int n);
/* Bytes of the UTF-8 encoding of r (1 to 4); invalid runes count as Runeerror (3). */
int runelen(Rune r);
/* Writes runelen(*r) bytes encoding *r at s and returns that count. */
int runetochar(char *s, const Rune *r);

/* Runes before the terminating NUL. */
int utflen(const char *s);
/* Whole runes in at most m bytes of s, stopping at a NUL. */
int utfnlen(const char *s, long m);
/* First position of rune c in s (at a character boundary), or null; c = 0 finds the NUL. */
char *utfrune(const char *s, Rune c);
/* First position of s2 in s1 (at a character boundary), or null; an empty s2 gives s1. */
const char *utfutf(const char *s1, const char *s2);
/* Copies from into [to, e) without cutting a character; returns the NUL written, or to when to >= e. */
char *utfecpy(char *to, char *e, const char *from);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif
