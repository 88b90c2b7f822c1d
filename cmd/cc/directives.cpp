// The preprocessor's # directives: dispatch, conditional skipping, macro
// definition and expansion, #include, #line, #pragma and the line history.
#include "cc.h"
#include "lex.h"
#include "macro-call.h"
#include "macro-form.h"

#include <cstring>

#include <portlib/fmt.h>

using namespace zk::cc;

namespace zk::cc::detail {
void forget_symbol(Sym *s);
}

namespace {

constexpr int kMaxName = 497;     // characters of a name kept by getsym
constexpr int kIncludeName = 200; // #include names: up to 199 characters
constexpr int kSymbName = 497;    // #line and #pragma lib names kept in symb

using form::Header;
using form::kBody;
using form::kEscape;
using form::kObjectLike;

char cmdline_one[] = {kObjectLike, '1', 0}; // shared form of every command-line X

char *copy_text(const char *s) {
  size_t n = strlen(s);
  auto *p = static_cast<char *>(alloc(static_cast<int32>(n + 1)));
  memcpy(p, s, n + 1);
  return p;
}

void append_hist(char *name, int32 offset) {
  auto *h = static_cast<Hist *>(alloc(sizeof(Hist)));
  h->link = nullptr;
  h->name = name;
  h->line = lineno;
  h->offset = offset;
  if (ehist == nullptr) {
    hist = h;
  } else {
    ehist->link = h;
  }
  ehist = h;
}

// Reads a name closed by '"' or '>' (after the opening character) into buf,
// at most max characters. Returns 1 when the closing character was read,
// 0 when a newline or the end of input came first (pushed back), and -1
// when the name is longer than max (the rest of the line is left).
int read_name(char *buf, int max, int close) {
  int n = 0;
  for (;;) {
    int c = ccgetc();
    if (c == close) break;
    if (c == '\n' || c < 0) {
      unget(c);
      return 0;
    }
    if (n >= max) return -1;
    buf[n++] = static_cast<char>(c);
  }
  buf[n] = 0;
  return 1;
}

// A stored form being built in place at the arena's free point, with byte 0
// kept for the header. It grows a piece of kPiece bytes at a time; the
// zeroed bytes that the last piece has beyond the form's padding stay unused.
struct FormBuilder {
  static constexpr int32 kPiece = 64;
  char *base = static_cast<char *>(allocn(hunk, 0, kPiece));
  int32 len = kBody;
  int32 room = kPiece;

  void grow() {
    base = static_cast<char *>(allocn(base, room, kPiece));
    room += kPiece;
  }
  void add(int c) {
    if (len == room) grow();
    base[len++] = static_cast<char>(c);
  }
  // n bytes of text in which no kEscape stands.
  void add_plain(const char *s, int32 n) {
    while (room - len < n) grow();
    memcpy(base + len, s, static_cast<size_t>(n));
    len += n;
  }
  // The bytes of class k that come next in the input buffer, as copy_run
  // takes them; kEscape must not be of the class.
  void add_run(uint8_t k) {
    // Most runs are empty: the byte that ends them is next.
    if (!unread_in_buffer() || !kBytes.has(*fi.p, k)) return;
    for (;;) {
      len += copy_run(k, base + len, room - len);
      // What the run wrote past its end is cleared: the form's room stays
      // zero until it is written, as the arena gave it.
      if (room - len >= kRunSpill) {
        memset(base + len, 0, kRunSpill);
      } else {
        memset(base + len, 0, static_cast<size_t>(room - len));
      }
      if (len < room || !unread_in_buffer() || !kBytes.has(*fi.p, k)) return;
      grow();
    }
  }
  void add_param(int i) {
    add(kEscape);
    add(form::param_byte(i));
  }
  // A character of the text; function-like bodies double kEscape.
  void add_text(int c, bool function_like) {
    if (function_like && c == kEscape) add(kEscape);
    add(c);
  }
  // Pads with NULs, writes the header and returns the finished form.
  char *finish(int nparams, bool dots) {
    do add(0);
    while (len % form::kAlign != 0);
    base[0] = form::encode_header(nparams, dots);
    return base;
  }
};

// The parameter list of the macro being defined.
struct Params {
  char *name[kMaxParams];
  int32 len[kMaxParams];
  int n = -1; // -1: object-like; 0: an empty list
  int dots = 0;

  // The index of the first parameter called s[0, k), or -1.
  int find(const char *s, int32 k) const {
    for (int i = 0; i < n; i++)
      if (len[i] == k && memcmp(s, name[i], static_cast<size_t>(k)) == 0) return i;
    return -1;
  }
};

// Reads a parameter list whose '(' has been read, through its ')'. Returns
// false for a list that is not names (or a final "...") separated by
// commas; a 26th parameter is reported here, the syntax error by the caller.
bool read_params(const Sym *s, Params &p) {
  p.n = 0;
  int c = next_nonblank();
  if (c == ')') return true;
  unget(c);
  for (;;) {
    Sym *a = getsymdots(&p.dots);
    if (a == nullptr) return false;
    if (p.n >= kMaxParams) {
      yyerror("too many arguments in #define: %s", s->name);
      return false;
    }
    p.name[p.n] = a->name;
    p.len[p.n++] = a->len;
    c = next_nonblank();
    if (c == ')') return true;
    if (c != ',' || p.dots) {
      // The list may have run into the newline: leave it to end the line.
      if (c == '\n' || c < 0) unget(c);
      return false;
    }
  }
}

// Reads a #define body into its stored form. Each rule takes the character
// to handle and returns the next one; a newline returned ends the body, and
// so does end of input, which is reported.
class BodyReader {
public:
  BodyReader(const Sym *s, const Params &p) : s_(s), p_(p) {}

  char *read(int c) {
    while (c != '\n') {
      if (c < 0) {
        yyerror("eof in a macro: %s", s_->name);
        break;
      }
      if (starts_body_name(c)) {
        c = name(c);
      } else if (ischr_ != 0) {
        c = c == '\\' ? quoted_backslash() : quoted_char(c);
      } else if (c == '"' || c == '\'') {
        c = open_quotes(c);
      } else if (c == '/') {
        c = slash();
      } else if (c == '\\') {
        c = backslash();
      } else {
        c = store(c);
      }
    }
    return form_.finish(p_.n, p_.dots != 0);
  }

private:
  // A name, perhaps a parameter; also inside quotes.
  int name(int c) {
    int32 k = 0;
    do {
      if (k + 2 > kNsymb) ensuresymb(k + 2); // symb holds kNsymb bytes at least
      symb[k++] = static_cast<char>(c);
      // What follows in the buffer in one run, while those bytes hold it.
      if (k + 2 <= kNsymb) k += copy_run(kBodyNameByte, symb + k, kNsymb - 2 - k);
      c = nextc();
    } while (continues_body_name(c));
    symb[k] = 0;
    int i = p_.find(symb, k);
    if (i >= 0) {
      form_.add_param(i);
    } else {
      form_.add_plain(symb, k);
    }
    return c;
  }

  // An escape inside quotes: the next character neither ends the quotes nor
  // starts a name, but a second backslash may still continue the line.
  int quoted_backslash() {
    form_.add('\\');
    int c = ccgetc();
    if (c == '\\') return backslash();
    if (c < 0 || c == '\n') return c;
    return store(c);
  }

  // Any other character inside quotes; the opening one closes them.
  int quoted_char(int c) {
    if (c == ischr_) ischr_ = 0;
    return store(c);
  }

  // A string or character constant opens.
  int open_quotes(int c) {
    form_.add(c);
    ischr_ = c;
    return ccgetc();
  }

  // Outside quotes: a comment, which leaves nothing, or a plain '/'. A line
  // comment hands back the newline that ends the body.
  int slash() {
    int c = ccgetc();
    if (c == '/') return skip_line_comment(ccgetc);
    if (c == '*') {
      c = skip_block_comment(ccgetc, kStopAtNewline);
      if (c == '\n') {
        yyerror("comment and newline in define: %s", s_->name);
        return c;
      }
      return c == '/' ? ccgetc() : c;
    }
    form_.add('/');
    return c;
  }

  // A continuation line, with or without a carriage return, leaves nothing;
  // any other backslash is kept.
  int backslash() {
    int c = ccgetc();
    if (c == '\n') return ccgetc();
    if (c == '\r') {
      c = ccgetc();
      if (c == '\n') return ccgetc();
    }
    form_.add('\\');
    return c;
  }

  // Any other character is stored; the next one comes through the fast
  // read, which counts no lines itself.
  int store(int c) {
    form_.add_text(c, p_.n >= 0);
    // Outside quotes, the text behind it that this rule alone takes, in runs.
    if (ischr_ == 0) form_.add_run(kBodyTextByte);
    c = fastgetc();
    if (c == '\n') lineno++;
    return c;
  }

  const Sym *s_;
  const Params &p_;
  FormBuilder form_;
  int ischr_ = 0; // the quote that opened the constant being read, or 0
};

// The caller's buffer being filled, with room kept for the NUL.
struct Result {
  char *p;
  char *end;

  bool put(const char *s, size_t n) {
    if (n > static_cast<size_t>(end - p)) return false;
    memcpy(p, s, n);
    p += n;
    return true;
  }
  bool put(const char *s) { return put(s, strlen(s)); }
};

// Writes a function-like macro's body with its parameter references
// replaced by the arguments. A reference cut off by the body's end is
// reported, and the text written before it is kept.
Expand substitute(const Sym *s, const CallArgs &a, Result &out) {
  form::Pieces pieces(s->macro);
  for (;;) {
    form::Piece p = pieces.next();
    switch (p.kind) {
    case form::Piece::kText:
      if (!out.put(p.text, static_cast<size_t>(p.len))) return Expand::kTooLong;
      break;
    case form::Piece::kParam:
      if (p.param >= 0 && p.param < a.n && !out.put(a.arg[p.param])) return Expand::kTooLong;
      break;
    case form::Piece::kCut:
      yyerror("syntax in macro expansion: %s", s->name);
      return Expand::kDone;
    case form::Piece::kEnd:
      return Expand::kDone;
    }
  }
}

// Passes over the bytes of the current buffer up to the next newline,
// which is left to be read; with a character pushed back, or no newline in
// the buffer, only as far as the buffer goes.
void pass_to_newline() {
  if (peekc != kNoPeek || fi.c <= 0) return;
  auto *nl = static_cast<char *>(memchr(fi.p, '\n', static_cast<size_t>(fi.c)));
  int32 n = nl != nullptr ? static_cast<int32>(nl - fi.p) : fi.c;
  fi.p += n;
  fi.c -= n;
}

bool is_keyword(Sym *s, const char *name) {
  return strcmp(s->name, name) == 0;
}

// #pragma lib: a library name recorded in the history.
void praglib() {
  int c = next_nonblank();
  int close = c == '"' ? '"' : c == '<' ? '>' : 0;
  if (close == 0) {
    unget(c);
  } else {
    int r = read_name(symb, kSymbName, close);
    if (r < 0) {
      yyerror("#pragma lib name too long");
      macend();
      return;
    }
    if (r > 0) {
      c = getcom();
      if (c == '\n') {
        append_hist(copy_text(symb), -1);
        return;
      }
      unget(c);
    }
  }
  yyerror("syntax in #pragma lib");
  macend();
}

// The rest of a name whose first n bytes are in symb, when the run that
// read them stopped at the buffer's end or at kMaxName bytes: a byte at a
// time, then in runs again, keeping kMaxName bytes and counting the rest.
// Returns the length stored.
[[gnu::noinline]] int32 read_symb_rest(int32 n) {
  int32 total = n;
  for (;;) {
    int c = nextc();
    if (!continues_name(c)) {
      unget(c);
      break;
    }
    if (n < kMaxName) symb[n++] = static_cast<char>(c);
    total++;
    int32 got = copy_run(kNameByte, symb + n, kMaxName - n);
    n += got;
    total += got;
    if (unread_in_buffer() && !kBytes.has(*fi.p, kNameByte)) break;
  }
  symb[n] = 0;
  if (total > kMaxName - 1) yyerror("symbol too large: %s", symb);
  return n;
}

// Reads a name into symb as getsym does; returns the length stored, or -1
// (the character pushed back) when none starts here. Most names end inside
// the buffer, after the first run.
[[gnu::always_inline]] inline int32 read_symb() {
  int c = next_nonblank();
  if (!starts_name(c)) {
    unget(c);
    return -1;
  }
  symb[0] = static_cast<char>(c);
  int32 n = 1 + copy_run(kNameByte, symb + 1, kMaxName - 1);
  if (!unread_in_buffer() || kBytes.has(*fi.p, kNameByte)) return read_symb_rest(n);
  symb[n] = 0;
  if (n > kMaxName - 1) yyerror("symbol too large: %s", symb);
  return n;
}

// Rows of mactab that the skipping of a group looks for.
enum { kIfdefRow = 0, kIfndefRow = 1, kElseRow = 2, kEndifRow = 8, kRows = 9 };

// Whether the NUL-terminated name is the n bytes at s.
bool is_name(const char *name, const char *s, int32 n) {
  for (int32 i = 0; i < n; i++)
    if (name[i] != s[i]) return false;
  return name[n] == 0;
}

// The n bytes (fewer than 8) at s in a word whose other bytes are zero; s
// is readable for 8 bytes.
uint64_t short_word(const char *s, int32 n) {
  static constexpr unsigned char kMask[16] = {255, 255, 255, 255, 255, 255, 255, 255};
  uint64_t w, m;
  memcpy(&w, s, sizeof w);
  memcpy(&m, kMask + 8 - n, sizeof m);
  return w & m;
}

// mactab's rows by the length and first byte of their names, made once, so
// that a name is held against one row rather than against each in turn. A
// key that two rows share, and a name of 8 bytes or more, go through the
// table in order.
constexpr int kShort = 8;
constexpr int kNone = -1, kShared = -2;
struct {
  bool made;
  int8_t row[kShort][32];
  uint64_t word[kRows];
} row_index;

[[gnu::noinline]] void make_row_index() {
  memset(row_index.row, kNone, sizeof row_index.row);
  for (int i = 0; mactab[i].macname != nullptr; i++) {
    const char *name = mactab[i].macname;
    size_t n = strlen(name);
    if (n == 0 || n >= kShort) continue;
    char b[kShort] = {};
    memcpy(b, name, n);
    row_index.word[i] = short_word(b, static_cast<int32>(n));
    int8_t &r = row_index.row[n][name[0] & 31];
    r = r == kNone ? static_cast<int8_t>(i) : kShared;
  }
  row_index.made = true;
}

// The first row of mactab named by the n bytes in symb, or -1, row by row.
[[gnu::noinline]] int find_row_in_order(int32 n) {
  for (int i = 0; mactab[i].macname != nullptr; i++)
    if (is_name(mactab[i].macname, symb, n)) return i;
  return -1;
}

// The same through the index.
int find_row(int32 n) {
  if (!row_index.made) make_row_index();
  if (n > 0 && n < kShort) {
    int r = row_index.row[n][symb[0] & 31];
    if (r >= 0) return row_index.word[r] == short_word(symb, n) ? r : -1;
    if (r == kNone) return -1;
  }
  return find_row_in_order(n);
}

// The symbols of mactab's names, kept once entered: a name read after a
// '#' is entered like any other, and a directive's own name, entered the
// first time, needs no lookup after that while the table keeps it.
struct {
  uint32_t emptied;
  Sym *sym[kRows];
} row_syms;

// Enters the name of row (or of no row, -1) that is the n bytes in symb.
[[gnu::noinline]] void enter_row_name(int32 n, int row) {
  if (row < 0) {
    lookup_symb(n);
    return;
  }
  if (row_syms.emptied != symbols_emptied) {
    row_syms = {};
    row_syms.emptied = symbols_emptied;
  }
  if (row_syms.sym[row] == nullptr) row_syms.sym[row] = lookup_symb(n);
}

// Whether s is one of the symbols kept aside there.
bool kept_aside(const Sym *s) {
  if (row_syms.emptied != symbols_emptied) return false;
  for (const Sym *k : row_syms.sym)
    if (k == s) return true;
  return false;
}

// The row of mactab named by the n bytes in symb, or -1. The name is
// entered in the symbol table either way, as getsym enters it.
[[gnu::always_inline]] inline int directive_row(int32 n) {
  int row = find_row(n);
  if (row < 0 || row_syms.emptied != symbols_emptied || row_syms.sym[row] == nullptr) enter_row_name(n, row);
  return row;
}

// Finds the directive named after the '#' and runs it.
void dispatch() {
  int32 n = read_symb();
  // No name: the line counts as "#endif" (slookup leaves the name in symb).
  if (n < 0) n = slookup("endif")->len;
  int row = directive_row(n);
  if (row < 0) {
    yyerror("unknown #: %s", symb);
    macend();
  } else if (mactab[row].macf != nullptr) {
    (*mactab[row].macf)();
  } else {
    macif(row);
  }
}

} // namespace

extern "C" {

Mactab mactab[] = {
    {"ifdef", nullptr},  {"ifndef", nullptr}, {"else", nullptr},   {"line", maclin},  {"define", macdef},
    {"include", macinc}, {"undef", macund},   {"pragma", macprag}, {"endif", macend}, {nullptr, nullptr},
};
static_assert(sizeof mactab / sizeof mactab[0] == kRows + 1);

// The directive's reports name its own line, also those made once it has
// read its newline, the lines it continues on, or the group it skips.
void domacro(void) {
  errline = lineno;
  dispatch();
  errline = 0;
}

Sym *getsym(void) {
  int32 n = read_symb();
  return n < 0 ? nullptr : lookup_symb(n);
}

int getcom(void) {
  for (;;) {
    int c = next_nonblank();
    if (c != '/') return c;
    c = ccgetc();
    if (c == '/') return skip_line_comment(ccgetc);
    if (c != '*') return c;
    c = skip_block_comment(ccgetc, kStopAtNewline);
    if (c == '\n') {
      yyerror("comment across newline");
      return c;
    }
    if (c < 0) return c;
    c = ccgetc();
    if (c == '\n' || c < 0) return c;
  }
}

int32 getnsn(void) {
  int c = next_nonblank();
  if (!is_digit(c)) {
    unget(c);
    return -1;
  }
  uint32_t n = 0;
  for (; is_digit(c); c = ccgetc()) n = n * 10 + static_cast<uint32_t>(c - '0');
  unget(c);
  return static_cast<int32>(n);
}

void macend(void) {
  int c;
  do c = next_nonblank();
  while (c != '\n' && c >= 0);
}

void macund(void) {
  Sym *s = getsym();
  macend();
  if (s == nullptr) {
    yyerror("syntax in #undef");
    return;
  }
  s->macro = nullptr;
  // A name that is no macro need not be in the table (a name it does not
  // hold is none): a macro defined for a few lines and undefined leaves no
  // entry behind, and the table stays small for the names that remain. A
  // directive's symbol kept aside stays, as it is not looked up again.
  if (!kept_aside(s)) zk::cc::detail::forget_symbol(s);
}

void macif(int f) {
  if (f != 2) {
    Sym *s = getsym();
    if (s == nullptr || getcom() != '\n') {
      yyerror("syntax in #if(n)def");
      macend();
      return;
    }
    if ((s->macro != nullptr) != f) return;
  }
  // Skip whole lines; only a '#' that starts a line (after white space) is looked at.
  int l = 0;
  bool bol = true;
  for (;;) {
    if (!bol) pass_to_newline(); // the rest of the line is never looked at
    int c = nextc();
    if (c < 0) {
      yyerror("eof in skipped #if(n)def/#else group");
      return;
    }
    if (c == '#') {
      if (!bol) continue;
      // A directive met while skipping is reported at its own line.
      int32 at = errline;
      errline = lineno;
      int32 n = read_symb();
      errline = at;
      if (n < 0) continue;
      int row = directive_row(n);
      if (row == kEndifRow) {
        if (l == 0) {
          macend();
          return;
        }
        l--;
      } else if (row == kIfdefRow || row == kIfndefRow) {
        l++;
      } else if (row == kElseRow && l == 0 && f != 2) {
        macend();
        return;
      }
      continue;
    }
    if (c == '\n') {
      bol = true;
    } else if (!is_space(c)) {
      bol = false;
    }
  }
}

Sym *getsymdots(int *dots) {
  Sym *s = getsym();
  if (s != nullptr) return s;
  int c = next_nonblank();
  if (c != '.') {
    unget(c);
    return nullptr;
  }
  c = ccgetc();
  if (c == '.') c = ccgetc();
  if (c != '.') {
    // A broken "..." ends at a newline like any entry, so the line it ends is not lost.
    if (c == '\n' || c < 0) unget(c);
    yyerror("bad dots in macro");
  }
  *dots = 1;
  return slookup("__VA_ARGS__");
}

void macdef(void) {
  Sym *s = getsym();
  if (s == nullptr) {
    yyerror("syntax in #define");
    macend();
    return;
  }
  if (s->macro != nullptr) yyerror("macro redefined: %s", s->name);

  // Parameter list, only right after the name.
  Params p;
  int c = ccgetc();
  if (c == '(') {
    if (!read_params(s, p)) {
      yyerror("syntax in #define: %s", s->name);
      macend();
      return;
    }
    c = ccgetc();
  }
  if (c != '\n' && is_space(c)) c = next_nonblank();
  s->macro = BodyReader(s, p).read(c);
  if (debug['m']) print("#define %s %s\n", s->name, s->macro + kBody);
}

void dodefine(char *cp) {
  size_t len = strlen(cp);
  ensuresymb(static_cast<int32>(len + 1));
  memcpy(symb, cp, len + 1);
  Sym *s;
  char *eq = strchr(symb, '=');
  if (eq != nullptr) {
    *eq++ = 0;
    s = lookup();
    size_t n = strlen(eq);
    auto *m = static_cast<char *>(alloc(static_cast<int32>(kBody + n + 1)));
    m[0] = kObjectLike;
    memcpy(m + kBody, eq, n + 1);
    s->macro = m;
  } else {
    s = lookup();
    s->macro = cmdline_one;
  }
  if (debug['m']) print("#define (-D) %s %s\n", s->name, s->macro + kBody);
}

void macexpand(Sym *s, char *b) {
  macexpandn(s, b, kExpandSize);
}

void macexpandn(Sym *s, char *b, int32 nb) {
  if (nb <= 0) return;
  Header h = form::decode_header(s->macro);
  Result out = {b, b + nb - 1};
  Expand r;
  if (h.object_like) {
    r = out.put(form::body(s->macro)) ? Expand::kDone : Expand::kTooLong;
  } else {
    CallArgs args(h);
    r = args.read();
    if (r == Expand::kDone) r = substitute(s, args, out);
  }
  if (r != Expand::kDone) {
    report(r, s);
    b[0] = 0;
    return;
  }
  *out.p = 0;
  trace_expansion(s, b);
}

void macinc(void) {
  char str[kIncludeName];
  int c = next_nonblank();
  int close = c == '"' ? '"' : c == '<' ? '>' : 0;
  if (close == 0) {
    unget(c);
    goto bad;
  }
  {
    int r = read_name(str, kIncludeName - 1, close);
    if (r < 0) {
      yyerror("#include name too long");
      macend();
      return;
    }
    if (r == 0) goto bad;
    c = getcom();
    if (c != '\n') {
      unget(c);
      goto bad;
    }

    const char *path = str;
    int f = -1;
    for (int i = close == '>' ? 1 : 0; i < ninclude; i++) {
      size_t dl = strlen(include[i]);
      size_t nl = strlen(str);
      ensuresymb(static_cast<int32>(dl + nl + 2));
      memcpy(symb, include[i], dl);
      symb[dl] = '/';
      symb[dl + 1] = 0;
      if (strcmp(symb, "./") == 0) symb[0] = 0;
      strcat(symb, str);
      f = zkopen(symb, 0);
      if (f >= 0) {
        path = symb;
        break;
      }
    }
    char *name = copy_text(path);
    newio();
    pushio();
    newfile(name, f);
    return;
  }
bad:
  yyerror("syntax in #include");
  macend();
}

void maclin(void) {
  int32 n = getnsn();
  int c = ccgetc();
  const char *name;
  if (n < 0) goto bad;
  while (c == ' ' || c == '\t') c = ccgetc();
  if (c == '"') {
    int r = read_name(symb, kSymbName, '"');
    if (r < 0) {
      yyerror("#line name too long");
      macend();
      return;
    }
    if (r == 0) {
      c = ccgetc();
      goto bad;
    }
    c = getcom();
    if (c != '\n') goto bad;
    name = symb;
  } else if (c == '\n') {
    name = "<noname>";
  } else {
    goto bad;
  }
  linehist(copy_text(name), n);
  return;
bad:
  unget(c);
  yyerror("syntax in #line");
  macend();
}

void macprag(void) {
  static const struct {
    const char *name;
    void (*f)(void);
  } kPragmas[] = {
      {"lib", praglib},
      {"pack", pragpack},
      {"fpround", pragfpround},
      {"textflag", pragtextflag},
      {"dataflag", pragdataflag},
      {"varargck", pragvararg},
      {"incomplete", pragincomplete},
      {"dynimport", pragdynimport},
      {"dynexport", pragdynexport},
  };
  Sym *s = getsym();
  if (s != nullptr) {
    for (const auto &p : kPragmas) {
      if (is_keyword(s, p.name)) {
        p.f();
        return;
      }
    }
  }
  macend();
}

void linehist(char *f, int offset) {
  if (newflag == 0 && offset != 0 && ehist != nullptr && ehist->offset != 0 && f != nullptr &&
      ehist->name != nullptr && strcmp(f, ehist->name) == 0) {
    ehist->offset = offset;
    ehist->line = lineno;
    return;
  }
  if (debug['f']) {
    if (f == nullptr) {
      print("%4d: <pop>\n", lineno);
    } else if (offset != 0) {
      print("%4d: %s (#line %d)\n", lineno, f, offset);
    } else {
      print("%4d: %s\n", lineno, f);
    }
  }
  newflag = 0;
  append_hist(f, offset);
}

} // extern "C"

namespace zk::cc {

void trace_expansion(const Sym *s, const char *text) {
  if (debug['m']) print("#expand %s %s\n", s->name, text);
}

void report(Expand r, const Sym *s) {
  switch (r) {
  case Expand::kSyntax:
    yyerror("syntax in macro expansion: %s", s->name);
    break;
  case Expand::kTooMuch:
    yyerror("too much text in macro expansion: %s", s->name);
    break;
  case Expand::kMismatch:
    yyerror("argument mismatch expanding: %s", s->name);
    break;
  case Expand::kTooLong:
    yyerror("macro expansion too long: %s", s->name);
    break;
  case Expand::kGoOn:
  case Expand::kDone:
    break;
  }
}

Expand CallArgs::read() {
  if (next_nonblank() != '(') return Expand::kSyntax;
  // What follows the '(' is left for gather: unread where the buffer holds
  // it, else read and pushed back.
  int c;
  if (unread_in_buffer()) {
    c = *fi.p & 0xFF;
    if (c == ')') nextc();
  } else {
    c = ccgetc();
    if (c != ')') unget(c);
  }
  if (c != ')') { // no argument, not one empty one
    n = 1;
    arg[0] = buf_;
    Expand r = gather();
    if (r != Expand::kDone) return r;
    *cp_ = 0;
  }
  return n == nargs_ ? Expand::kDone : Expand::kMismatch;
}

Expand CallArgs::gather() {
  for (;;) {
    // Plain text, which other() alone would take a byte at a time, in one
    // run, short of the limit that put checks.
    cp_ += copy_run(kArgByte, cp_, kArgLimit - 1 - static_cast<int32>(cp_ - buf_));
    int c = nextc();
    Expand r;
    if (c < 0) return Expand::kTooMuch; // as if the buffer had filled
    if (c == '"' || c == '\'') {
      r = quoted(c);
    } else if (c == '/') {
      r = slash();
    } else if (l_ == 0 && c == ',') {
      r = comma();
    } else if (l_ == 0 && c == ')') {
      return Expand::kDone;
    } else if (c == '\n') {
      r = put(' '); // calls may span lines
    } else {
      r = other(c);
    }
    if (r != Expand::kGoOn) return r;
  }
}

// A string or character constant, copied whole: commas and parentheses in
// it are text, and a backslash takes the next character along.
Expand CallArgs::quoted(int q) {
  Expand r = put(q);
  while (r == Expand::kGoOn) {
    int c = ccgetc();
    if (c < 0) return Expand::kTooMuch;
    if (c == '\n') return Expand::kSyntax;
    r = put(c);
    if (r != Expand::kGoOn) break;
    if (c == '\\') {
      c = ccgetc();
      if (c < 0) return Expand::kTooMuch;
      r = put(c);
    } else if (c == q) {
      break;
    }
  }
  return r;
}

// A comment becomes one blank (a line comment's is its newline's); any
// other '/' is text.
Expand CallArgs::slash() {
  int c = ccgetc();
  if (c == '*') {
    if (skip_block_comment(ccgetc, kSpanLines) < 0) return Expand::kTooMuch;
    return put(' ');
  }
  if (c == '/') {
    if (skip_line_comment(ccgetc) < 0) return Expand::kTooMuch;
    return put(' ');
  }
  unget(c);
  return put('/');
}

// A comma at depth 0 ends an argument, unless it belongs to the variable
// arguments. One argument too many stops the scan, the rest left unread.
Expand CallArgs::comma() {
  if (n == nargs_ && dots_) return put(',');
  Expand r = put(0);
  if (r != Expand::kGoOn) return r;
  n++;
  if (n > nargs_ || n > kMaxParams) return Expand::kDone;
  arg[n - 1] = cp_;
  return Expand::kGoOn;
}

// Any other character is text; parentheses count the depth.
Expand CallArgs::other(int c) {
  if (c == '(') l_++;
  if (c == ')') l_--;
  return put(c);
}

// Each stored byte is checked at once, so cp_ never passes buf_ + kArgLimit.
Expand CallArgs::put(int c) {
  *cp_++ = static_cast<char>(c);
  return cp_ - buf_ >= kArgLimit ? Expand::kTooMuch : Expand::kGoOn;
}

} // namespace zk::cc
