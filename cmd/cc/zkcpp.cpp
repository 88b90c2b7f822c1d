// zkcpp: the compiler's preprocessor as a program. Directives go to the
// directive module, macros expand and are rescanned, and the output keeps
// the input's line numbering for the C compiler that reads it.
#include "cc.h"
#include "lex.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <portlib/fmt.h>
#include <portlib/version.h>

namespace {

// A hide set: the macros whose expansions a piece of text came from. A name
// in the set is not expanded again there, so recursive definitions end. Sets
// are interned, so a long run of expansions adds no memory.
struct Hide {
  Sym *sym;
  const Hide *next;
};

bool hidden(const Hide *h, const Sym *s) {
  for (; h != nullptr; h = h->next)
    if (h->sym == s) return true;
  return false;
}

// An open-addressed set of pointers; Hash gives each element's hash.
template <typename T, uint32_t (*Hash)(const T *)> struct PtrSet {
  T **slot = nullptr;
  uint32_t size = 0;
  uint32_t used = 0;

  // The slot of the element with hash h that eq accepts, or the empty slot
  // where such an element goes (the caller fills it and counts it in used).
  template <typename Eq> T **find(uint32_t h, Eq eq) {
    if (2 * (used + 1) > size) grow();
    uint32_t j = h & (size - 1);
    for (; slot[j] != nullptr; j = (j + 1) & (size - 1))
      if (eq(slot[j])) break;
    return &slot[j];
  }
  void grow() {
    uint32_t n = size ? 2 * size : 256;
    auto **t = static_cast<T **>(calloc(n, sizeof(T *)));
    if (t == nullptr) exits("out of memory");
    for (uint32_t i = 0; i < size; i++) {
      if (slot[i] == nullptr) continue;
      uint32_t j = Hash(slot[i]) & (n - 1);
      while (t[j] != nullptr) j = (j + 1) & (n - 1);
      t[j] = slot[i];
    }
    free(slot);
    slot = t;
    size = n;
  }
};

uint32_t pointer_hash(const void *a, const void *b) {
  auto k = reinterpret_cast<uintptr_t>(a) * 31 + reinterpret_cast<uintptr_t>(b);
  return static_cast<uint32_t>((k ^ (k >> 17)) * 2654435761u);
}

uint32_t hide_hash(const Hide *e) {
  return pointer_hash(e->sym, e->next);
}
PtrSet<Hide, hide_hash> hides;

// The set h plus s, one node for each distinct set.
const Hide *hide_add(const Hide *h, Sym *s) {
  Hide **p = hides.find(pointer_hash(s, h), [&](const Hide *e) { return e->sym == s && e->next == h; });
  if (*p == nullptr) {
    *p = static_cast<Hide *>(alloc(sizeof(Hide)));
    (*p)->sym = s;
    (*p)->next = h;
    hides.used++;
  }
  return *p;
}

// [start, end) of each argument's text in an expansion.
struct Spans {
  int32 *at;
  int32 n;
  int32 max;
};

// What the scanner knows of one expansion being read: the text from the
// macro's body may not expand the macro again, the text spliced in from
// its arguments may.
struct Level {
  Sym *sym;
  int depth;
  const Hide *call; // the set of the call's name
  const Hide *body; // call plus sym, made when first asked for: most bodies hold no macro name
  const Hide *args; // the set of the text spliced in from the arguments
  const char *text; // the expansion
  Spans spans;
};

Spans spare;    // an expansion's spans, noted before its level's place is known
Level **levels; // by depth: text levels are always the top of the input stack
int nlevels;

Level *level_at(int depth) {
  if (depth == nlevels) {
    auto **l = static_cast<Level **>(realloc(levels, (nlevels + 1) * sizeof *levels));
    auto *v = static_cast<Level *>(calloc(1, sizeof(Level)));
    if (l == nullptr || v == nullptr) exits("out of memory");
    levels = l;
    levels[nlevels++] = v;
  }
  return levels[depth];
}

using zk::cc::continues_name;
using zk::cc::copy_run;
using zk::cc::is_digit;
using zk::cc::kBytes;
using zk::cc::kNameByte;
using zk::cc::kNumberByte;
using zk::cc::kPlainByte;
using zk::cc::starts_name;
using zk::cc::unread_in_buffer;

// Grows *p (of *max elements of size sz) to hold at least n.
void grow(void *p, int32 *max, int32 n, size_t sz) {
  if (n <= *max) return;
  int32 m = *max ? *max : 64;
  while (m < n) m *= 2;
  void *q = realloc(*static_cast<void **>(p), static_cast<size_t>(m) * sz);
  if (q == nullptr) exits("out of memory");
  *static_cast<void **>(p) = q;
  *max = m;
}

// Buffered output that knows which file and line it is at.
struct Out {
  int fd = 1;
  char buf[8192];
  int n = 0;
  bool failed = false;
  int error = 0; // errno of the write that failed
  bool bol = true;
  bool synced = false; // the line begun is placed: text read on for it belongs to it
  const char *file = nullptr;
  int32 line = 0;
  // The line history and position at the last placing.
  const Hist *seen = nullptr;
  int32 seen_line = 0, seen_offset = 0, seen_in = 0, seen_at = 0;

  void flush() {
    int off = 0;
    while (off < n) {
      ssize_t w = write(fd, buf + off, n - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed = true;
        error = w < 0 ? errno : ENOSPC;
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
      if (line < INT32_MAX) line++; // past the int range, lines stay at its end
      bol = true;
      synced = false;
    } else {
      bol = false;
    }
  }
  // The run of bytes of class k (never a newline) that comes next in the
  // input buffer, copied while the window has room; returns its length.
  int32 put_run(uint8_t k) {
    int32 got = copy_run(k, buf + n, static_cast<int32>(sizeof buf) - n);
    n += got;
    if (got > 0) bol = false;
    return got;
  }
  void puts(const char *s) {
    while (*s) put(*s++);
  }
  // A name of k bytes, copied whole while it fits.
  void put_name(const char *s, size_t k) {
    if (k == 0) return;
    if (k <= sizeof buf - static_cast<size_t>(n)) {
      memcpy(buf + n, s, k);
      n += static_cast<int>(k);
      bol = false;
      return;
    }
    puts(s);
  }
  // Before anything that starts an output line, blank or not: brings the
  // output to the file and line of input line l.
  void sync(int32 l) {
    if (bol && !synced) place(l);
  }
  // With blank lines for a short gap in the same file, a marker otherwise.
  // While the line history stays as it was at the last placing, the file
  // is the same and the lines run on from there.
  [[gnu::noinline]] void place(int32 l) {
    const char *f;
    int32 at;
    if (file != nullptr && ehist == seen && ehist != nullptr && ehist->line == seen_line &&
        ehist->offset == seen_offset && l >= seen_in && l >= ehist->line) {
      f = file;
      int64_t n = static_cast<int64_t>(seen_at) + (l - seen_in);
      at = n > INT32_MAX ? INT32_MAX : static_cast<int32>(n);
    } else {
      histpos(l, &f, &at);
    }
    seen = ehist;
    seen_line = ehist != nullptr ? ehist->line : 0;
    seen_offset = ehist != nullptr ? ehist->offset : 0;
    seen_in = l;
    seen_at = at;
    synced = true;
    if (file != nullptr && (f == file || strcmp(file, f) == 0) && at >= line && at - line <= 8) {
      while (line < at) put('\n');
      synced = true;
      return;
    }
    char num[16];
    snprint(num, sizeof num, "%d", at);
    puts("# ");
    puts(num);
    puts(" \"");
    for (const char *p = f; *p; p++) {
      if (*p == '"' || *p == '\\') put('\\');
      put(*p);
    }
    puts("\"\n");
    file = f;
    line = at;
    synced = true;
  }
  // The end of an output line; one standing alone is input line lineno - 1,
  // as reading the newline has counted it.
  void newline() {
    sync(lineno - 1);
    put('\n');
  }
};

Out out;

bool from_file() {
  return iostack != nullptr && iostack->file;
}

Level *level_of(const Io *io) {
  return io != nullptr && !io->file ? static_cast<Level *>(io->tag) : nullptr;
}

// The hide set in force at the byte at of lv's expansion.
const Hide *hide_at(Level *lv, const char *at) {
  int32 off = static_cast<int32>(at - lv->text);
  for (int32 i = 0; i < lv->spans.n; i++)
    if (off >= lv->spans.at[2 * i] && off < lv->spans.at[2 * i + 1]) return lv->args;
  if (lv->body == nullptr) lv->body = hide_add(lv->call, lv->sym);
  return lv->body;
}

// A function-like macro's stored form with each reference to an argument
// between the bytes \1 and \2, so that its expansion shows where the
// arguments landed. refs is 0 when there is nothing to mark, or the body
// holds those bytes itself.
struct Marked {
  const char *form;
  char *marked;
  int32 refs;
};

uint32_t marked_hash(const Marked *m) {
  return pointer_hash(m->form, nullptr);
}
PtrSet<Marked, marked_hash> marks;

Marked make_marked(const char *form) {
  Marked mk = {form, nullptr, 0};
  int nargs = (form[0] & 0x7F) - 1;
  size_t len = strlen(form + 1);
  for (const char *p = form + 1; *p; p++) {
    if (*p == '\1' || *p == '\2') return {form, nullptr, 0};
    if (*p == '#' && p[1] != 0) {
      int i = *++p - 'a';
      if (i >= 0 && i < nargs) mk.refs++;
    }
  }
  if (mk.refs == 0) return mk;
  auto *m = static_cast<char *>(alloc(static_cast<int32>(len + 2 * mk.refs + 2)));
  char *w = m;
  *w++ = form[0];
  for (const char *p = form + 1; *p; p++) {
    if (*p != '#' || p[1] == 0) {
      *w++ = *p;
      continue;
    }
    int i = p[1] - 'a';
    bool ref = i >= 0 && i < nargs;
    if (ref) *w++ = '\1';
    *w++ = *p++;
    *w++ = *p;
    if (ref) *w++ = '\2';
  }
  *w = 0;
  mk.marked = m;
  return mk;
}

// The marked form of a function-like macro's stored form, made once per form.
const Marked *marked_form(const char *form) {
  Marked **p = marks.find(pointer_hash(form, nullptr), [&](const Marked *m) { return m->form == form; });
  if (*p == nullptr) {
    *p = static_cast<Marked *>(alloc(sizeof(Marked)));
    **p = make_marked(form);
    marks.used++;
  }
  return *p;
}

char *scratch;
int32 nscratch;

// macexpand for s into b, noting in sp where the arguments' text lands;
// returns the length of the text. The marked form is expanded with room for
// its marks, so that the text without them meets the same limit as
// macexpand's.
int32 expand_marked(Sym *s, char *b, Spans *sp) {
  sp->n = 0;
  const Marked *mk = s->macro[0] != 0 ? marked_form(s->macro) : nullptr;
  if (mk == nullptr || mk->refs == 0) {
    macexpand(s, b);
    return static_cast<int32>(strlen(b));
  }
  int32 nb = kExpandSize + 2 * mk->refs;
  grow(&scratch, &nscratch, nb, 1);
  char *form = s->macro;
  char trace = debug[int{'m'}];
  int errors = nerrors;
  s->macro = mk->marked;
  debug[int{'m'}] = 0;
  macexpandn(s, scratch, nb);
  s->macro = form;
  debug[int{'m'}] = trace;
  int32 o = 0, open = 0, close = 0, start = 0;
  for (const char *p = scratch;; p++) {
    while (static_cast<unsigned char>(*p) > 2) b[o++] = *p++;
    if (*p == 0) break;
    if (*p == '\1') {
      open++;
      start = o;
    } else {
      close++;
      if (o > start) {
        grow(&sp->at, &sp->max, 2 * sp->n + 2, sizeof *sp->at);
        sp->at[2 * sp->n] = start;
        sp->at[2 * sp->n + 1] = o;
        sp->n++;
      }
    }
  }
  b[o] = 0;
  if (nerrors == errors && (open != mk->refs || close != mk->refs)) {
    // The arguments held the marks themselves: where they landed is unknown.
    yyerror("control character \\\\1 or \\\\2 in the arguments of %s", s->name);
    sp->n = 0;
  }
  if (trace && nerrors == errors) print("#expand %s %s\n", s->name, b);
  return o;
}

// Expansions of one source line may make at most this much text between
// them; past it the expansion is dropped, as only a runaway makes as much.
constexpr int64_t kMaxLineExpansion = 16 << 20;
int32 budget_line = -1;
int64_t budget;
Sym *outermost; // the macro named in the source text that the expansion under way began from

// Expands s, whose name has just been read with hide set h, and pushes the
// result as input to be read next, behind it any pushed-back character.
void expand(Sym *s, const Hide *h) {
  if (from_file()) outermost = s;
  newio();
  char *b = ionext->b;
  Io *src = iostack;
  // Where the call began in the text being read (none before the first read).
  const char *from = fi.p != nullptr && peekc != kNoPeek ? fi.p - 1 : fi.p;
  int32 len = expand_marked(s, b, &spare);
  const Hide *args = h;
  // Arguments read whole from one argument's text of the expansion around
  // keep that text's set, not the set of the name before them.
  if (Level *up = level_of(src); up != nullptr && iostack == src && s->macro[0] != 0 && fi.p > from) {
    while (*from == ' ' || *from == '\t') from++;
    int32 a = static_cast<int32>(from + 1 - up->text), e = static_cast<int32>(fi.p - 1 - up->text);
    for (int32 i = 0; i < up->spans.n; i++)
      if (a >= up->spans.at[2 * i] && e <= up->spans.at[2 * i + 1]) args = up->args;
  }
  if (lineno != budget_line) {
    budget_line = lineno;
    budget = 0;
  }
  budget += len;
  if (budget > kMaxLineExpansion) {
    yyerror("macro expansion too long: %s", outermost->name);
    budget = 0;
    while (iostack != nullptr && !iostack->file) popio();
    return;
  }
  int32 n = len;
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
  Level *below = level_of(iostack);
  int depth = below != nullptr ? below->depth + 1 : 0;
  Level *lv = level_at(depth);
  std::swap(lv->spans, spare); // the spans move in; spare keeps the old buffer for the next expansion
  lv->sym = s;
  lv->depth = depth;
  lv->call = h;
  lv->body = nullptr;
  lv->args = args;
  lv->text = b;
  pushio();
  newtext(nullptr, b, n);
  iostack->tag = lv;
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
// One that the end of input leaves open is reported at the line it began on.
void block_comment() {
  int32 start = lineno;
  out.put(' ');
  int c = zk::cc::skip_block_comment(nextc, [] {
    out.newline();
    return false;
  });
  if (c < 0) {
    errline = start;
    yyerror("unterminated comment");
    errline = 0;
  }
}

// Whether c, after prev, is the sign of a number's exponent.
bool exponent_sign(int c, int prev) {
  return (c == '+' || c == '-') && (prev == 'e' || prev == 'E' || prev == 'p' || prev == 'P');
}

// A preprocessing number: digits, letters, '_', '.', and a sign after an exponent letter.
void number(int c) {
  for (;;) {
    out.put(c);
    int prev = c;
    if (out.put_run(kNumberByte) > 0) prev = fi.p[-1] & 0xFF;
    // The run may stop where the window is full, before more of the number.
    if (unread_in_buffer() && !exponent_sign(*fi.p & 0xFF, prev) && !kBytes.has(*fi.p, kNumberByte)) return;
    c = nextc();
    if (continues_name(c) && c < 0x80) continue;
    if (c == '.') continue;
    if (exponent_sign(c, prev)) continue;
    break;
  }
  unget(c);
}

// A name whose first character c has just been read from the buffer.
void name(int c) {
  Level *lv = level_of(iostack);
  const char *at = fi.p - 1;
  int32 k = 0;
  auto keep = [&k](int b) {
    // symb always holds kNsymb bytes: only longer names need to grow it.
    if (k + 2 > kNsymb) ensuresymb(k + 2);
    symb[k++] = static_cast<char>(b);
  };
  for (;;) {
    keep(c);
    // The rest in the buffer, while symb has room without growing.
    k += copy_run(kNameByte, symb + k, kNsymb - 2 - k);
    if (unread_in_buffer() && !kBytes.has(*fi.p, kNameByte)) break;
    c = nextc();
    if (!continues_name(c)) {
      unget(c);
      break;
    }
  }
  symb[k] = 0;
  // A name the symbol table does not hold is no macro, and is not entered:
  // the table keeps only the names the directives have seen.
  Sym *s = find_symb(k);
  if (s != nullptr && s->macro != nullptr) {
    const Hide *h = lv != nullptr ? hide_at(lv, at) : nullptr;
    if (!hidden(h, s)) {
      // The expansion goes in front of the byte after the name, pushed back.
      if (peekc == kNoPeek) unget(nextc());
      expand(s, h);
      return;
    }
  }
  out.put_name(symb, k);
}

// The length of the blanks that start t[0, n).
int32 blanks_at(const char *t, int32 n) {
  int32 i = 0;
  while (i < n && (t[i] == ' ' || t[i] == '\t')) i++;
  return i;
}

char *pragma_text;
int32 npragma;

// The directive whose '#' has just been read. A #pragma line goes to the
// output as "#pragma" and the rest of the line as it stood, for the
// compiler; every other directive leaves a blank line.
void directive() {
  out.sync(lineno);
  int32 n = 0;
  if (peekc == kNoPeek) {
    int32 i = blanks_at(fi.p, fi.c);
    if (i == fi.c || fi.p[i] == 'p') {
      n = ccpeekline();
      i = blanks_at(fi.p, n);
      if (n - i >= 6 && memcmp(fi.p + i, "pragma", 6) == 0 && (n - i == 6 || !continues_name(fi.p[i + 6] & 0xFF))) {
        n -= i + (fi.p[n - 1] == '\n');
        grow(&pragma_text, &npragma, n, 1);
        memcpy(pragma_text, fi.p + i, n);
      } else {
        n = 0;
      }
    }
  }
  domacro();
  if (n > 0) {
    out.put('#');
    for (int32 j = 0; j < n; j++) out.put(pragma_text[j]);
  }
  out.put('\n');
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
      out.newline();
      bol = true;
      continue;
    }
    if (bol && (c == ' ' || c == '\t')) {
      if (nblank == static_cast<int>(sizeof blanks)) {
        out.sync(lineno);
        for (int i = 0; i < nblank; i++) out.put(blanks[i]);
        nblank = 0;
      }
      blanks[nblank++] = static_cast<char>(c);
      continue;
    }
    if (bol && c == '#' && from_file()) {
      directive();
      nblank = 0;
      continue;
    }
    out.sync(lineno);
    if (nblank > 0) {
      for (int i = 0; i < nblank; i++) out.put(blanks[i]);
      nblank = 0;
    }
    bol = false;
    if (c == '"' || c == '\'') {
      quoted(c);
    } else if (c == '/') {
      int d = nextc();
      if (d == '*') {
        block_comment();
      } else if (d == '/') {
        unget(zk::cc::skip_line_comment(nextc));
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
      out.put_run(kPlainByte);
    }
  }
  if (!out.bol) out.put('\n');
}

const char kUsage[] =
    "usage: zkcpp [-I dir]... [-D name[=value]]... [-d m] [-d f] [-o out] file.c\n"
    "Preprocesses file.c (- for standard input) for the toolchain's C compiler.\n"
    "  -I dir           search dir for included files: \"name\" is looked for in the\n"
    "                   directory of file.c (also when a header includes it), then\n"
    "                   in each -I dir in the order given; <name> only in the -I dirs\n"
    "  -D name[=value]  define name as value, or as 1 without a value\n"
    "  -o out           write the output to out (- for standard output, the default)\n"
    "  -d m             trace macro definitions and expansions on standard error\n"
    "  -d f             trace files entered and left (line history) on standard error\n"
    "  -h, --help       print this help and exit\n"
    "  --version        print the version and exit\n"
    "Exit status: 0 no error, 1 errors in the input, 2 bad usage.\n"
    "The dialect and its limits: docs/zkcpp.md in the zk sources.\n";

// A mistake on the command line: says what in one line, and where to read
// more, and ends with status 2.
[[noreturn]] void usage_error(const char *fmt, const char *what) {
  fprint(2, "zkcpp: ");
  fprint(2, fmt, what);
  fprint(2, "\nTry 'zkcpp --help' for more information.\n");
  exit(2);
}

// Output that could not be written: a full disk, a closed pipe.
[[noreturn]] void write_failed(int e) {
  fprint(2, "zkcpp: write error: %s\n", strerror(e));
  exits("write");
}

// Text for standard output that ends the run: --help, --version.
[[noreturn]] void print_and_exit(const char *fmt, const char *what) {
  if (fprint(1, fmt, what) < 0) write_failed(errno);
  exits(nullptr);
}

// The value of an option: the rest of its word, or the next word.
char *option_value(int argc, char **argv, int *i) {
  if (argv[*i][2] != 0) return argv[*i] + 2;
  if (*i + 1 >= argc) usage_error("missing argument to '%s'", argv[*i]);
  return argv[++*i];
}

// A -D definition names a macro as #define does; one with parameters
// would give a name that no text can call.
void check_definition(const char *d) {
  size_t n = strcspn(d, "=");
  bool name = n > 0 && starts_name(d[0] & 0xFF);
  for (size_t i = 1; name && i < n; i++) name = continues_name(d[i] & 0xFF);
  if (name) return;
  if (memchr(d, '(', n) != nullptr) usage_error("a -D macro takes no parameters: '-D %s'", d);
  usage_error("macro names must be identifiers: '-D %s'", d);
}

// Whether the descriptor f and the status st are one regular file.
bool same_file(int f, const struct stat &st) {
  struct stat in;
  return fstat(f, &in) == 0 && S_ISREG(in.st_mode) && in.st_dev == st.st_dev && in.st_ino == st.st_ino;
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
    if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) print_and_exit("%s", kUsage);
    if (strcmp(a, "--version") == 0) print_and_exit("zkcpp %s\n", ZK_VERSION);
    if (a[0] != '-' || a[1] == 0) {
      if (file != nullptr) usage_error("more than one input file: %s", a);
      file = a;
      continue;
    }
    switch (a[1]) {
    case 'I':
      dirs[ndirs++] = option_value(argc, argv, &i);
      break;
    case 'D':
      defs[ndefs] = option_value(argc, argv, &i);
      check_definition(defs[ndefs++]);
      break;
    case 'o':
      outname = option_value(argc, argv, &i);
      break;
    case 'd':
      for (const char *p = option_value(argc, argv, &i); *p; p++) {
        if (*p != 'm' && *p != 'f') {
          char flag[2] = {*p, 0};
          usage_error("unknown trace '-d %s' (m: macros, f: files)", flag);
        }
        debug[static_cast<unsigned char>(*p)] = 1;
      }
      break;
    default:
      usage_error("unknown option '%s'", a);
    }
  }
  if (file == nullptr) usage_error("%s", "no input file");
  bool in_stdin = strcmp(file, "-") == 0;
  bool out_stdout = outname == nullptr || strcmp(outname, "-") == 0;

  int f = in_stdin ? 0 : zkopen(file, 0);
  if (f < 0) {
    fprint(2, "zkcpp: cannot open %s: %s\n", file, strerror(errno));
    exits("open");
  }
  // Writing over the file being read would lose it, and appending to it
  // would read back the output without end.
  struct stat st;
  if (out_stdout ? fstat(1, &st) == 0 : stat(outname, &st) == 0) {
    if (same_file(f, st)) {
      fprint(2, "zkcpp: input file '%s' is the same as output file\n", file);
      exits("same file");
    }
  }
  if (!out_stdout) {
    out.fd = open(outname, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out.fd < 0) {
      fprint(2, "zkcpp: cannot create %s: %s\n", outname, strerror(errno));
      exits("create");
    }
  }
  // The directive module prints its traces on descriptor 1: point it at
  // standard error, keeping the output on a descriptor of its own.
  if (debug[int{'m'}] || debug[int{'f'}]) {
    if (out_stdout) out.fd = dup(1);
    if (out.fd < 0 || dup2(2, 1) < 0) {
      fprint(2, "zkcpp: cannot set up the traces: %s\n", strerror(errno));
      exits("dup");
    }
  }

  // The file's own directory comes first; the <> form skips it.
  const char *slash = in_stdin ? nullptr : strrchr(file, '/');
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

  newio();
  pushio();
  newfile(in_stdin ? const_cast<char *>("<stdin>") : file, f);
  scan();
  out.flush();
  if (out.failed) write_failed(out.error);
  if (out.fd != 1 && close(out.fd) < 0) write_failed(errno);
  exits(nerrors ? "errors" : nullptr);
}
