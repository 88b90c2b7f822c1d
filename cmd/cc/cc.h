// The C compiler's own header: symbols, line history, the input stack and the
// services that the directive module and the front end share.
#ifndef ZK_CMD_CC_CC_H
#define ZK_CMD_CC_CC_H

#include <portlib/portlib.h>

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct Sym Sym;
typedef struct Hist Hist;
typedef struct Io Io;
typedef struct Mactab Mactab;

// A symbol: its name and, while it is a defined macro, its stored form.
// The name's length is kept beside it: a probe of the table compares the
// bytes of a name only when its hash (kept in the table) and length agree.
struct Sym {
  char *name;
  char *macro;
  int32 len;
};

// One line-history entry: a file entered (offset 0), left (name null),
// renumbered by #line (offset N) or a library named by #pragma lib (offset -1).
struct Hist {
  Hist *link;
  char *name;
  int32 line;
  int32 offset;
};

enum {
  kIoSize = 8192,            // a text level's own room: an expansion's result
  kExpandSize = kIoSize - 2, // what macexpand(s, b) may write into b
  kReadSize = 65536,         // bytes read from a file at a time
  kNsymb = 500,              // symb's size before it is first grown
  kMaxFiles = 64,            // files open on the input stack at once
  kNoPeek = -2147483647 - 1, // peekc when nothing is pushed back
};

// One level of the input stack: a file, or text in memory.
struct Io {
  Io *link; // the level below
  char *p;  // where fi stood in this level when a level was pushed over it
  int c;
  int f;    // descriptor of a file still being read, else -1
  int file; // 1: a named level; its lines are counted and the history records it
  char *name;
  void *tag; // the pusher's own value for a text level
  int cr;    // 1: the last block read ended in a carriage return, held back
  int nl;    // 1: the last byte read from the file is a newline, or none was read
  int fence; // 1: a text level whose end is the end of the input, until it is popped
  // A file's block, kReadSize bytes: made when the level first reads a file
  // and kept as the level is used again, so texts do not carry one.
  char *fb;
  char b[kIoSize];
};

// A row of the directive table; macf is null for the conditional rows.
struct Mactab {
  const char *macname;
  void (*macf)(void);
};

// Current input buffer: next unread byte and bytes left.
struct Fi {
  char *p;
  int c;
};

extern char *symb;
extern int32 lineno;
// When not 0, the input line that yyerror names instead of lineno. The
// directive module sets it to the line of the directive it is handling, so
// that every report of a directive names the directive's own line, also
// once the directive has read its newline (or further lines).
extern int32 errline;
extern struct Fi fi;
extern char *hunk;
extern int32 nhunk;
extern char **include;
extern int ninclude;
extern Hist *hist;
extern Hist *ehist;
extern int newflag;
extern char debug[256];
extern int nerrors;
extern int peekc;
extern Io *iostack;
extern Io *ionext;
extern Mactab mactab[];

// What the last pragma handler saw: its keyword and the rest of its line.
extern const char *pragseen;
extern char *pragtext;

// ---- front end ----

void ccinit(void);
int filbuf(void);
int ccgetc(void);
int getnsc(void);
void unget(int c);
void yyerror(const char *fmt, ...);
// The arena: blocks that live to the end of the compilation, never null
// (running out ends the process). Every byte handed out is zero until its
// owner writes it: alloc(n) gives n zeroed bytes, and the d bytes by which
// allocn(p, n, d) grows the block p (copied or grown in place) are zero too.
void *alloc(int32 n);
void *allocn(void *p, int32 n, int32 d);
Sym *lookup(void);
Sym *slookup(const char *s);
void ensuresymb(int32 n);
void addinclude(char *dir);
int zkopen(const char *path, int mode);
void newio(void);
void pushio(void);
void popio(void);
void newfile(char *s, int f);
void newtext(char *name, char *text, int32 n);
void histpos(int32 l, const char **file, int32 *line);
int32 ccpeekline(void);

void pragpack(void);
void pragfpround(void);
void pragtextflag(void);
void pragdataflag(void);
void pragvararg(void);
void pragincomplete(void);
void pragdynimport(void);
void pragdynexport(void);

// ---- directive module ----

void domacro(void);
Sym *getsym(void);
int getcom(void);
int32 getnsn(void);
void macend(void);
void macund(void);
void macif(int f);
void macdef(void);
Sym *getsymdots(int *dots);
void dodefine(char *cp);
void macexpand(Sym *s, char *b);
void macexpandn(Sym *s, char *b, int32 nb);
void macinc(void);
void maclin(void);
void macprag(void);
void linehist(char *f, int offset);

} // extern "C"

// lookup() for a name of len bytes in symb (symb[len] is its NUL), when the
// reader has counted them already.
Sym *lookup_symb(int32 len);
// The same without entering a new name: null when the table does not hold
// it. Every macro's name has been entered, so such a name is no macro.
Sym *find_symb(int32 len);
// find_symb for the len bytes at s (no NUL needed), read where they stand.
Sym *find_name(const char *s, int32 len);
// Counts the times the symbol table has been emptied: a symbol kept aside
// is still in the table only while this count has not moved.
namespace zk::cc {
extern uint32_t symbols_emptied;
}

// The fast read: the next byte of the current buffer, refilled by filbuf.
// It does not look at a pushed-back character and counts no lines.
inline int fastgetc() {
  if (--fi.c < 0) return filbuf();
  return *fi.p++ & 0xFF;
}

// How ccgetc counts a character read from the buffer: a newline of a
// named level is one more line.
inline void count_line(int c) {
  if (c == '\n' && iostack != nullptr && iostack->file) lineno++;
}

// ccgetc's common case inline: a byte, with nothing pushed back, taken
// straight from the buffer and counted as ccgetc counts it. Everything else
// goes through ccgetc itself.
inline int nextc() {
  if (peekc == kNoPeek && fi.c > 0) {
    int c = *fi.p & 0xFF;
    fi.c--;
    fi.p++;
    count_line(c);
    return c;
  }
  return ccgetc();
}

// getnsc's loop, inline: the directive module reads through it.
inline int next_nonblank() {
  int c;
  do c = nextc();
  while (c == ' ' || c == '\t');
  return c;
}

static_assert(offsetof(Sym, name) == 0 && offsetof(Sym, macro) == sizeof(char *));
static_assert(offsetof(Hist, link) == 0 && offsetof(Hist, name) == sizeof(void *) &&
              offsetof(Hist, line) == 2 * sizeof(void *) &&
              offsetof(Hist, offset) == 2 * sizeof(void *) + 4 && sizeof(Hist) == 2 * sizeof(void *) + 8);
static_assert(offsetof(Mactab, macname) == 0 && offsetof(Mactab, macf) == sizeof(void *));

#endif
