// zkcpp: the compiler's preprocessor as a program. Directives go to the
// directive module, macros expand and are rescanned, and the output keeps
// the input's line numbering for the C compiler that reads it.
#include "cc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <portlib/fmt.h>

namespace {

// The macros whose expansions a piece of text came from; a name in the set
// is not expanded again, so recursive definitions end.
struct Hide {
  Sym *sym;
  Hide *next;
};

bool hidden(const Hide *h, const Sym *s) {
  for (; h != nullptr; h = h->next)
    if (h->sym == s) return true;
  return false;
}

bool starts_name(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
bool continues_name(int c) {
  return starts_name(c) || is_digit(c);
}

// Buffered output that knows which file and line it is at.
struct Out {
  int fd = 1;
  bool flush_lines = false; // traces share the descriptor: keep the order
  char buf[8192];
  int n = 0;
  bool failed = false;
  bool bol = true;
  const char *file = nullptr;
  int32 line = 0;

  void flush() {
    int off = 0;
    while (off < n) {
      ssize_t w = write(fd, buf + off, n - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed = true;
        break;
      }
      off += static_cast<int>(w);
    }
    n = 0;
  }
  void put(int c) {
    if (c != '\n' && n < static_cast<int>(sizeof buf)) [[likely]] {
      buf[n++] = static_cast<char>(c);
      bol = false;
      return;
    }
    put_slow(c);
  }
  [[gnu::noinline]] void put_slow(int c) {
    if (n == static_cast<int>(sizeof buf)) flush();
    buf[n++] = static_cast<char>(c);
    if (c == '\n') {
      line++;
      bol = true;
      if (flush_lines) flush();
    } else {
      bol = false;
    }
  }
  void puts(const char *s) {
    while (*s) put(*s++);
  }
  // Text without a newline (a name), copied whole while it fits.
  void put_name(const char *s) {
    size_t k = strlen(s);
    if (k == 0) return;
    if (k <= sizeof buf - static_cast<size_t>(n)) {
      memcpy(buf + n, s, k);
      n += static_cast<int>(k);
      bol = false;
      return;
    }
    puts(s);
  }
  // Before text that starts an output line: brings the output to the input's
  // file and line, with blank lines for a short gap and a marker otherwise.
  void sync() {
    if (!bol) return;
    const char *f;
    int32 l;
    histpos(lineno, &f, &l);
    if (file != nullptr && strcmp(file, f) == 0 && l >= line && l - line <= 8) {
      while (line < l) put('\n');
      return;
    }
    char num[16];
    snprint(num, sizeof num, "%d", l);
    puts("# ");
    puts(num);
    puts(" \"");
    for (const char *p = f; *p; p++) {
      if (*p == '"' || *p == '\\') put('\\');
      put(*p);
    }
    puts("\"\n");
    file = f;
    line = l;
  }
};

Out out;

bool from_file() {
  return iostack != nullptr && iostack->file;
}

// Expands s, whose name has just been read with hide set h, and pushes the
// result as input to be read next, behind it any pushed-back character.
void expand(Sym *s, Hide *h) {
  if (debug['m'] || debug['f']) out.flush();
  newio();
  char *b = ionext->b;
  macexpand(s, b);
  int32 n = static_cast<int32>(strlen(b));
  if (peekc != kNoPeek) {
    if (peekc >= 0) {
      b[n++] = static_cast<char>(peekc);
      // unget took the newline off the count; text levels do not count it again.
      if (peekc == '\n') lineno++;
    }
    peekc = kNoPeek;
  }
  // Finished expansions are left first, so a chain of them does not pile up.
  while (iostack != nullptr && !iostack->file && fi.c <= 0) popio();
  auto *hide = static_cast<Hide *>(alloc(sizeof(Hide)));
  hide->sym = s;
  hide->next = h;
  pushio();
  newtext(nullptr, b, n);
  iostack->tag = hide;
}

// A string or character constant, copied as it is; a newline ends an unclosed one.
void quoted(int q) {
  out.put(q);
  for (;;) {
    int c = nextc();
    if (c < 0) return;
    if (c == '\n') {
      unget(c);
      return;
    }
    out.put(c);
    if (c == '\\') {
      c = nextc();
      if (c < 0) return;
      out.put(c);
    } else if (c == q) {
      return;
    }
  }
}

// A block comment becomes a blank; its newlines stay, to keep the numbering.
void block_comment() {
  out.put(' ');
  int c = nextc();
  for (;;) {
    if (c < 0) return;
    if (c == '*') {
      c = nextc();
      if (c == '/') return;
      continue;
    }
    if (c == '\n') out.put('\n');
    c = nextc();
  }
}

// A preprocessing number: digits, letters, '_', '.', and a sign after an exponent letter.
void number(int c) {
  for (;;) {
    out.put(c);
    int prev = c;
    c = nextc();
    if (continues_name(c) && c < 0x80) continue;
    if (c == '.') continue;
    if ((c == '+' || c == '-') && (prev == 'e' || prev == 'E' || prev == 'p' || prev == 'P')) continue;
    break;
  }
  unget(c);
}

void name(int c) {
  Hide *h = from_file() || iostack == nullptr ? nullptr : static_cast<Hide *>(iostack->tag);
  int32 k = 0;
  for (; continues_name(c); c = nextc()) {
    // symb always holds kNsymb bytes: only longer names need to grow it.
    if (k + 2 > kNsymb) ensuresymb(k + 2);
    symb[k++] = static_cast<char>(c);
  }
  symb[k] = 0;
  unget(c);
  Sym *s = lookup();
  if (s->macro != nullptr && !hidden(h, s)) {
    expand(s, h);
    return;
  }
  out.put_name(s->name);
}

void scan() {
  bool bol = true;
  char blanks[256];
  int nblank = 0;
  for (;;) {
    int c = nextc();
    if (c < 0) break;
    if (c == '\n') {
      nblank = 0;
      out.put('\n');
      bol = true;
      continue;
    }
    if (bol && (c == ' ' || c == '\t')) {
      if (nblank == static_cast<int>(sizeof blanks)) {
        out.sync();
        for (int i = 0; i < nblank; i++) out.put(blanks[i]);
        nblank = 0;
      }
      blanks[nblank++] = static_cast<char>(c);
      continue;
    }
    if (bol && c == '#' && from_file()) {
      nblank = 0;
      if (debug['m'] || debug['f']) out.flush();
      domacro();
      out.put('\n');
      continue;
    }
    out.sync();
    for (int i = 0; i < nblank; i++) out.put(blanks[i]);
    nblank = 0;
    bol = false;
    if (c == '"' || c == '\'') {
      quoted(c);
    } else if (c == '/') {
      int d = nextc();
      if (d == '*') {
        block_comment();
      } else if (d == '/') {
        while (d >= 0 && d != '\n') d = nextc();
        unget(d);
      } else {
        unget(d);
        out.put('/');
      }
    } else if (is_digit(c)) {
      number(c);
    } else if (c == '.') {
      int d = nextc();
      unget(d);
      if (is_digit(d)) {
        number(c);
      } else {
        out.put(c);
      }
    } else if (starts_name(c)) {
      name(c);
    } else {
      out.put(c);
    }
  }
  if (!out.bol) out.put('\n');
}

[[noreturn]] void usage() {
  fprint(2, "usage: zkcpp [-I dir]... [-D name[=value]]... [-d m] [-d f] [-o out] file.c\n");
  exit(2);
}

// The value of an option: the rest of its word, or the next word.
char *option_value(int argc, char **argv, int *i) {
  if (argv[*i][2] != 0) return argv[*i] + 2;
  if (*i + 1 >= argc) usage();
  return argv[++*i];
}

} // namespace

int zkmain(int argc, char **argv) {
  ccinit();
  char **dirs = static_cast<char **>(calloc(argc, sizeof *dirs));
  char **defs = static_cast<char **>(calloc(argc, sizeof *defs));
  if (dirs == nullptr || defs == nullptr) exits("out of memory");
  int ndirs = 0, ndefs = 0;
  const char *outname = nullptr;
  char *file = nullptr;
  for (int i = 1; i < argc; i++) {
    char *a = argv[i];
    if (a[0] != '-' || a[1] == 0) {
      if (file != nullptr) usage();
      file = a;
      continue;
    }
    switch (a[1]) {
    case 'I':
      dirs[ndirs++] = option_value(argc, argv, &i);
      break;
    case 'D':
      defs[ndefs++] = option_value(argc, argv, &i);
      break;
    case 'o':
      outname = option_value(argc, argv, &i);
      break;
    case 'd':
      for (const char *p = option_value(argc, argv, &i); *p; p++) {
        if (*p != 'm' && *p != 'f') usage();
        debug[static_cast<unsigned char>(*p)] = 1;
      }
      break;
    default:
      usage();
    }
  }
  if (file == nullptr) usage();

  // The file's own directory comes first; the <> form skips it.
  const char *slash = strrchr(file, '/');
  if (slash == nullptr) {
    addinclude(const_cast<char *>("."));
  } else {
    size_t n = slash == file ? 1 : static_cast<size_t>(slash - file);
    auto *dir = static_cast<char *>(alloc(static_cast<int32>(n + 1)));
    memcpy(dir, file, n);
    addinclude(dir);
  }
  for (int i = 0; i < ndirs; i++) addinclude(dirs[i]);
  for (int i = 0; i < ndefs; i++) dodefine(defs[i]);

  if (outname != nullptr) {
    out.fd = open(outname, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out.fd < 0) {
      fprint(2, "zkcpp: cannot create %s: %s\n", outname, strerror(errno));
      exits("create");
    }
  } else {
    out.flush_lines = debug['m'] || debug['f'];
  }

  int f = zkopen(file, 0);
  if (f < 0) {
    fprint(2, "zkcpp: cannot open %s: %s\n", file, strerror(errno));
    exits("open");
  }
  newio();
  pushio();
  newfile(file, f);
  out.sync();
  scan();
  out.flush();
  if (out.failed) {
    fprint(2, "zkcpp: write error: %s\n", strerror(errno));
    exits("write");
  }
  if (outname != nullptr && close(out.fd) < 0) exits("close");
  exits(nerrors ? "errors" : nullptr);
}
