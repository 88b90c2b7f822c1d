// The compiler's input: a stack of files and texts in memory, read a byte at
// a time with one character of push-back.
#include "cc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::cc::detail {
[[noreturn]] void out_of_memory();
void reset_symbols();
void reset_history();
} // namespace zk::cc::detail

using namespace zk::cc::detail;

extern "C" {
int32 lineno = 1;
int32 errline;
struct Fi fi;
int peekc = kNoPeek;
Io *iostack;
Io *ionext;
char **include;
int ninclude;
}

namespace {

Io *iofree;
int nfiles; // named levels on the stack
int maxinclude;

// Drops each carriage return that comes just before a newline in the n
// bytes at b, so CRLF files read like LF ones; returns the new length. A
// carriage return that ends the block is held back in io, as the next block
// tells what it is.
int join_crlf(Io *io, char *b, int n) {
  auto *r = static_cast<char *>(memchr(b, '\r', n));
  if (r == nullptr) return n;
  char *w = r, *e = b + n;
  for (; r < e; r++) {
    if (*r == '\r' && r + 1 < e && r[1] == '\n') continue;
    *w++ = *r;
  }
  n = static_cast<int>(w - b);
  if (b[n - 1] == '\r') {
    io->cr = 1;
    n--;
  }
  return n;
}

// A block of n bytes just read from io's file into b: joined as above, and
// its last byte noted, so that the end of the file knows whether its last
// line was ended.
int take_block(Io *io, char *b, int n) {
  n = join_crlf(io, b, n);
  if (n > 0) io->nl = b[n - 1] == '\n';
  return n;
}

} // namespace

extern "C" void ccinit(void) {
  while (iostack != nullptr) {
    Io *i = iostack;
    if (i->f >= 0) close(i->f);
    iostack = i->link;
    i->link = iofree;
    iofree = i;
  }
  nfiles = 0;
  fi.p = nullptr;
  fi.c = 0;
  peekc = kNoPeek;
  lineno = 1;
  errline = 0;
  nerrors = 0;
  ninclude = 0;
  reset_symbols();
  reset_history();
}

extern "C" void addinclude(char *dir) {
  if (ninclude >= maxinclude) {
    int n = maxinclude ? 2 * maxinclude : 8;
    auto **p = static_cast<char **>(realloc(include, n * sizeof *include));
    if (p == nullptr) out_of_memory();
    include = p;
    maxinclude = n;
  }
  include[ninclude++] = dir;
}

// Opens for reading (mode 0) or writing; a directory is refused, as it
// could never be read as text.
extern "C" int zkopen(const char *path, int mode) {
  int f = open(path, (mode == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  if (f < 0) return f;
  struct stat st;
  if (fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(f);
    errno = EISDIR;
    return -1;
  }
  return f;
}

extern "C" void newio(void) {
  if (ionext != nullptr) return;
  Io *i = iofree;
  if (i != nullptr) {
    iofree = i->link;
  } else {
    i = static_cast<Io *>(malloc(sizeof(Io)));
    if (i == nullptr) out_of_memory();
    i->fb = nullptr;
  }
  i->link = nullptr;
  i->p = nullptr;
  i->c = 0;
  i->f = -1;
  i->file = 0;
  i->name = nullptr;
  i->tag = nullptr;
  i->cr = 0;
  i->nl = 1;
  i->fence = 0;
  ionext = i;
}

extern "C" void pushio(void) {
  if (iostack == nullptr) return;
  iostack->p = fi.p;
  iostack->c = fi.c < 0 ? 0 : fi.c;
}

// Links ionext on top of the stack as the current input.
static Io *push_next(void) {
  newio();
  Io *i = ionext;
  ionext = nullptr;
  i->link = iostack;
  iostack = i;
  return i;
}

extern "C" void newfile(char *s, int f) {
  if (nfiles >= kMaxFiles) {
    yyerror("#include nested too deeply: %s", s);
    if (f >= 0) close(f);
    return;
  }
  if (f < 0) {
    f = zkopen(s, 0);
    if (f < 0) {
      int e = errno;
      yyerror("cannot open %s: %s", s, strerror(e));
      return;
    }
  }
  Io *i = push_next();
  if (i->fb == nullptr) {
    i->fb = static_cast<char *>(malloc(kReadSize));
    if (i->fb == nullptr) out_of_memory();
  }
  i->f = f;
  i->file = 1;
  i->name = s;
  fi.p = i->fb;
  fi.c = 0;
  nfiles++;
  linehist(s, 0);
}

extern "C" void newtext(char *name, char *text, int32 n) {
  if (name != nullptr && nfiles >= kMaxFiles) {
    yyerror("#include nested too deeply: %s", name);
    return;
  }
  Io *i = push_next();
  i->name = name;
  fi.p = text;
  fi.c = n;
  if (name != nullptr) {
    i->file = 1;
    nfiles++;
    linehist(name, 0);
  }
}

// popio's work, inline where filbuf leaves an exhausted level.
static inline void pop_level(void) {
  Io *i = iostack;
  if (i == nullptr) return;
  if (i->f >= 0) close(i->f);
  i->f = -1;
  iostack = i->link;
  i->link = iofree;
  iofree = i;
  if (i->file) {
    nfiles--;
    linehist(nullptr, 0);
  }
  if (iostack != nullptr) {
    fi.p = iostack->p;
    fi.c = iostack->c;
  } else {
    fi.p = nullptr;
    fi.c = 0;
  }
}

extern "C" void popio(void) {
  pop_level();
}

// Called when fi is exhausted: reads the next block of the current file, or
// leaves exhausted levels until one has a byte; negative at the end of all input.
extern "C" int filbuf(void) {
  for (;;) {
    if (fi.c > 0) {
      fi.c--;
      return *fi.p++ & 0xFF;
    }
    fi.c = 0;
    Io *i = iostack;
    if (i == nullptr || i->fence) return -1;
    if (i->f >= 0) {
      int held = i->cr;
      i->cr = 0;
      i->fb[0] = '\r';
      ssize_t n;
      do n = read(i->f, i->fb + held, kReadSize - held);
      while (n < 0 && errno == EINTR);
      if (n > 0 || (n == 0 && held)) {
        fi.p = i->fb;
        fi.c = n == 0 ? 1 : take_block(i, i->fb, held + static_cast<int>(n));
        if (n == 0) i->nl = 0; // the held carriage return ends the file
        continue;
      }
      // A last line without its newline ends as if it had one, as compilers
      // read it: a directive there is complete.
      if (n == 0 && !i->nl) {
        i->nl = 1;
        i->fb[0] = '\n';
        fi.p = i->fb;
        fi.c = 1;
        continue;
      }
      if (n < 0) {
        int e = errno;
        yyerror("read error on %s: %s", i->name ? i->name : "input", strerror(e));
      }
    }
    pop_level();
  }
}

// Newlines are counted as they are read from a named level, and again when
// read back after unget; text pushed by the lexer repeats bytes already
// counted.
extern "C" int ccgetc(void) {
  int c;
  if (peekc != kNoPeek) {
    c = peekc;
    peekc = kNoPeek;
    if (c == '\n') lineno++;
    return c;
  }
  c = fastgetc();
  count_line(c);
  return c;
}

extern "C" int getnsc(void) {
  return next_nonblank();
}

extern "C" void unget(int c) {
  peekc = c;
  if (c == '\n') lineno--;
}

// The rest of the current line as the input buffer holds it, from fi.p up
// to and including its newline. A line that the end of a file's block cuts
// is moved to the start of the file's buffer, and the file read behind it.
// Returns the length, or what the buffer holds of a longer line.
extern "C" int32 ccpeekline(void) {
  if (fi.c < 0) fi.c = 0;
  auto *nl = fi.c > 0 ? static_cast<char *>(memchr(fi.p, '\n', fi.c)) : nullptr;
  Io *i = iostack;
  if (nl == nullptr && i != nullptr && i->f >= 0 && fi.p != nullptr) {
    memmove(i->fb, fi.p, fi.c);
    fi.p = i->fb;
    // Room is kept for a held carriage return and one byte more.
    while (nl == nullptr && fi.c + 1 < static_cast<int>(kReadSize)) {
      int held = i->cr;
      i->cr = 0;
      if (held) i->fb[fi.c] = '\r';
      ssize_t n;
      do n = read(i->f, i->fb + fi.c + held, kReadSize - fi.c - held);
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        fi.c += held; // a read error is met again, and reported, by filbuf
        if (held) i->nl = 0;
        break;
      }
      char *more = i->fb + fi.c;
      fi.c += take_block(i, more, held + static_cast<int>(n));
      nl = static_cast<char *>(memchr(more, '\n', i->fb + fi.c - more));
    }
  }
  return nl != nullptr ? static_cast<int32>(nl - fi.p + 1) : fi.c;
}
