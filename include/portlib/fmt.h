/*
 * Formatted output through Fmt records into interchangeable sinks.
 *
 * Conversions: %[n$][flags][width][.prec][size]verb.
 *   Verbs: d i (signed), u o x X b (unsigned; b is binary), p (pointer, as
 *   0x and hex digits, 0x0 for null), c (one byte), C (one Rune, as UTF-8 in
 *   a byte sink), s (UTF-8 string), S (Rune string), e E f F g G (double),
 *   %% (a percent sign); q and Q (quoted s and S) after quotefmtinstall.
 *   Flags: - (left), + and blank (sign), # (alternate form: 0x, 0X, 0b, a
 *   leading 0 for o, the point and zeros kept for e f g), 0 (zero padding),
 *   ' (digit grouping). Sizes: hh h l ll, and j (64 bits), z t (long).
 *   Width and precision are digits, "*" (the next int argument) or "*n$".
 *   Wherever C's printf defines a conversion, the bytes are the same; e E f
 *   F g G round in the current rounding mode (fesetround), as printf does.
 * Differences and choices:
 *   - s, S and q count widths and precisions in runes, not bytes, and never
 *     cut a character; a null string prints as "<nil>".
 *   - Positional forms: each argument's type comes from the verb that names
 *     it (the whole format is scanned), so arguments of any width mix; at
 *     most 128 positions. Nothing of it outlives the call. Digits written
 *     after a width taken from "*" or "*n$" do not replace it: a leading 0
 *     among them asks for zero padding, the others are ignored, so
 *     "%4$*5$06d" pads argument 4 with zeros to the width in argument 5.
 *   - Grouping ('): d i u o and the integer part of e f g use the record's
 *     thousands text and grouping (default "," in groups of three, through
 *     __needsep); x X b group their digits in fours with the same
 *     separator. Zero padding and precision zeros are grouped like the
 *     digits; widths count separators by their runes. A zero-padded field
 *     never begins with a separator: a column that only a separator could
 *     fill is left blank ("%'08d" of 1 is " 000,001").
 *   - An unknown verb, or a '%' ending the format, is written as it stands,
 *     and takes no argument.
 */
#ifndef ZK_PORTLIB_FMT_H
#define ZK_PORTLIB_FMT_H

#include <stdarg.h>
#include <portlib/portlib.h>

/*
 * ZK_PRINTF_CHECK(f, a): with ZK_FORMAT_CHECK defined before the headers are
 * included, GCC and Clang check the calls of a function whose argument f is
 * a format and whose arguments from a on are formatted by it (a is 0 for a
 * va_list) as they would printf's. Off by default: custom verbs and the
 * verbs of our own (%C, %S, %b, %q, %Q) draw warnings from such checking.
 */
#if defined(ZK_FORMAT_CHECK) && defined(__GNUC__)
#define ZK_PRINTF_CHECK(f, a) __attribute__((format(printf, f, a)))
#else
#define ZK_PRINTF_CHECK(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* What the shared object exports: the library is built with hidden visibility. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/*
 * The format state record. A sink is a window [start, stop) written at to,
 * counted in bytes (runes == 0) or in Runes (runes != 0), and a flush
 * callback that empties, moves or grows the window (1 on success, 0 on
 * failure). nfmt counts the units written since the sink was set up.
 */
typedef struct Fmt Fmt;
struct Fmt {
  uchar runes;
  void *start;
  void *to;
  void *stop;
  int (*flush)(Fmt *);
  void *farg;
  int nfmt;
  va_list args;
  Rune r;
  int width;
  int prec;
  ulong flags;
  char *decimal;
  char *thousands;
  char *grouping;
};

/* Bits of Fmt.flags while a verb is formatted (custom verb handlers read them). */
enum {
  FmtWidth = 1 << 0,    /* a width was given */
  FmtLeft = 1 << 1,     /* '-' */
  FmtPrec = 1 << 2,     /* a precision was given */
  FmtSharp = 1 << 3,    /* '#' */
  FmtSpace = 1 << 4,    /* ' ' */
  FmtSign = 1 << 5,     /* '+' */
  FmtApost = 1 << 6,    /* '\'' digit grouping */
  FmtZero = 1 << 7,     /* '0' */
  FmtUnsigned = 1 << 8, /* unsigned; not set by the engine, free for handlers */
  FmtShort = 1 << 9,    /* 'h' */
  FmtLong = 1 << 10,    /* 'l' */
  FmtVLong = 1 << 11,   /* 'll' */
  FmtByte = 1 << 12,    /* 'hh' */
  FmtFlag = 1 << 13     /* first bit free for custom flags */
};

/* ---- Program-wide printing ---- */

/* Formats to standard output; bytes written or -1. */
int print(const char *fmt, ...) ZK_PRINTF_CHECK(1, 2);
/* Formats to fd; bytes written or -1. */
int fprint(int fd, const char *fmt, ...) ZK_PRINTF_CHECK(2, 3);
/* Formats to fd through a 256-byte buffer of its own; bytes written, or -1. */
int vfprint(int fd, const char *fmt, va_list args) ZK_PRINTF_CHECK(2, 0);
/*
 * Formats into buf: at most size - 1 bytes, cut at a character boundary,
 * then a NUL (nothing at all when size <= 0). Returns the bytes stored
 * before the NUL.
 */
int snprint(char *buf, int size, const char *fmt, ...) ZK_PRINTF_CHECK(3, 4);
int vsnprint(char *buf, int size, const char *fmt, va_list args) ZK_PRINTF_CHECK(3, 0);
/* Formats into a new heap string (release with free), or null. */
char *smprint(const char *fmt, ...) ZK_PRINTF_CHECK(1, 2);
char *vsmprint(const char *fmt, va_list args) ZK_PRINTF_CHECK(1, 0);
/* Formats into [buf, e), cut at a character boundary; returns the NUL written, or null when e <= buf. */
char *seprint(char *buf, char *e, const char *fmt, ...) ZK_PRINTF_CHECK(3, 4);
char *vseprint(char *buf, char *e, const char *fmt, va_list args) ZK_PRINTF_CHECK(3, 0);

/* ---- Sinks ---- */

/* Sets the locale texts; null (or an empty decimal) selects ".", "," and groups of 3. */
void fmtlocaleinit(Fmt *f, char *decimal, char *thousands, char *grouping);
/* Descriptor sink over the caller's buffer; always 0. */
int fmtfdinit(Fmt *f, int fd, char *buf, int size);
/* Writes the descriptor sink's window out: 1 on success, 0 on a failed or short write. */
int __fmtFdFlush(Fmt *f);
/* Writes what is left and returns nfmt, or -1. */
int fmtfdflush(Fmt *f);
/* Growing heap-string sink (32 bytes at first, doubling): 0, or -1 without memory. */
int fmtstrinit(Fmt *f);
/* Finishes a string sink: the NUL-terminated string (the caller frees it), or null. */
char *fmtstrflush(Fmt *f);
/* Discard sink: a rune sink of 32 Runes whose flush always fails; always 0. */
int fmtnullinit(Fmt *f);
/* The discard sink's flush: empties the window, restarts nfmt at 0 and fails (0). */
int __fmtnullflush(Fmt *f);

/* ---- Engine ---- */

/*
 * Formats fmt with f->args into f's sink; units added to nfmt, or -1. A
 * record's count stays below INT_MAX: the call that would take it there
 * fails, and so does every later call on the record.
 */
int dofmt(Fmt *f, const char *fmt);
/* Formats a Rune format string with f->args into f's sink; units added, or -1. */
int dorfmt(Fmt *f, const Rune *fmt);
/* Nested formatting inside a verb handler: 0, or the engine's negative result. width, prec, flags and args are kept. */
int fmtvprint(Fmt *f, const char *fmt, va_list args);
int fmtprint(Fmt *f, const char *fmt, ...);
/* Puts one rune into f's sink: 0, or -1 when no room can be made. */
int fmtrune(Fmt *f, int r);
/* Formats the verb after a '%' (fmt a Rune string when isrunes is 1); the position after the verb, or null. */
void *__fmtdispatch(Fmt *f, const void *fmt, int isrunes);
/* Accounts the units before t, calls the flush callback; the new cursor if n bytes are then free, else null. */
void *__fmtflush(Fmt *f, void *t, int n);

/*
 * Installs a handler for verb c (a rune). The handler finds r, width, prec
 * and flags set, takes its argument from f->args, pads for itself and
 * returns 0, or a negative value on failure. Returns 0, or -1 when c cannot
 * be installed (a flag, digit or size character, or the table of 64
 * installed verbs is full).
 * The table is process-wide: a verb installed once serves every later call
 * in every thread, and installing again replaces its handler. fmtinstall
 * may be called from several threads at once; a call made while another
 * thread formats takes effect for that thread's later conversions.
 * Positions: to reach a later positional argument, the engine steps over
 * an installed verb's argument as a pointer (void *). A handler that takes
 * an argument of another size (a double, a vlong on 386 and ARM) works in
 * positional formats only when no position after its own is used.
 */
int fmtinstall(int c, int (*fn)(Fmt *));
/*
 * Installs the quoted-string verbs q (UTF-8 string) and Q (Rune string).
 * Text is shown as it is unless it is empty or holds a blank (space, tab,
 * newline, carriage return, vertical tab, form feed) or a quote (' or ");
 * then it is enclosed in single quotes, each single quote inside doubled:
 * "hi i'm here" prints as 'hi i''m here'. The precision counts runes of the
 * text, the width runes of the output.
 */
void quotefmtinstall(void);

/* ---- Numeric helpers ---- */

/*
 * Scans a decimal number from the characters that f(vp) returns (negative
 * at the end); the character that stops the scan has been read. Exponent
 * digits, and digits after the point, are counted up to 100000000 and no
 * further (far past the double range), so no count overflows; zero stays
 * zero whatever its exponent.
 */
double fmtcharstod(int (*f)(void *), void *vp);
/* 10 to the power n (n >= 0), the nearest double; +infinity past the double range. */
double __fmtpow10(int n);
double __NaN(void);
int __isNaN(double d);
double __Inf(int sign);
int __isInf(double d, int sign);
/* 1 when the thousands separator goes before the digit just counted. */
int __needsep(int *ndig, char **grouping);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif
