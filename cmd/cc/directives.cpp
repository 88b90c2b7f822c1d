// The preprocessor's # directives: dispatch, conditional skipping, macro
// definition and expansion, #include, #line, #pragma and the line history.
#include "cc.h"

#include <cstring>

#include <portlib/fmt.h>

namespace {

constexpr int kMaxName = 497;     // characters of a name kept by getsym
constexpr int kMaxParams = 25;    // parameters of one macro
constexpr int kArgBuf = 2000;     // argument text of one expansion
constexpr int kArgLimit = 1996;   // the arguments may not reach this
constexpr int kIncludeName = 200; // #include names: up to 199 characters
constexpr int kSymbName = 497;    // #line and #pragma lib names kept in symb

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool starts_name(int c) {
  return is_alpha(c) || c == '_' || c >= 0x80;
}
bool continues_name(int c) {
  return starts_name(c) || is_digit(c);
}
bool body_name(int c) {
  return is_alpha(c) || is_digit(c) || c == '_';
}

char cmdline_one[] = {0, '1', 0}; // shared form of every command-line X

// Skips a line comment whose "//" has been read; returns the newline that
// ends it, or end of input.
int skip_line_comment() {
  int c;
  do c = ccgetc();
  while (c >= 0 && c != '\n');
  return c;
}

// Skips a block comment whose "/*" has been read. Returns '/' once "*/"
// closed it (a run of '*' before the '/' closes it too), else what stopped
// it: a newline (read, for the caller to report) or end of input.
int skip_block_comment() {
  int c = ccgetc();
  for (;;) {
    if (c == '*') {
      c = ccgetc();
      if (c == '/') return c;
      continue;
    }
    if (c == '\n' || c < 0) return c;
    c = ccgetc();
  }
}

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

// The body of a #define, built in place at the arena's free point.
struct Body {
  char *base;
  int32 len;

  void add(int c) {
    base = static_cast<char *>(allocn(base, len, 1));
    base[len++] = static_cast<char>(c);
  }
};

bool is_keyword(Sym *s, const char *name) {
  return strcmp(s->name, name) == 0;
}

// #pragma lib: a library name recorded in the history.
void praglib() {
  int c = getnsc();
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

} // namespace

extern "C" {

Mactab mactab[] = {
    {"ifdef", nullptr},  {"ifndef", nullptr}, {"else", nullptr},   {"line", maclin},  {"define", macdef},
    {"include", macinc}, {"undef", macund},   {"pragma", macprag}, {"endif", macend}, {nullptr, nullptr},
};

void domacro(void) {
  Sym *s = getsym();
  if (s == nullptr) s = slookup("endif");
  for (int i = 0; mactab[i].macname != nullptr; i++) {
    if (strcmp(s->name, mactab[i].macname) == 0) {
      if (mactab[i].macf != nullptr) {
        (*mactab[i].macf)();
      } else {
        macif(i);
      }
      return;
    }
  }
  yyerror("unknown #: %s", s->name);
  macend();
}

Sym *getsym(void) {
  int c = getnsc();
  if (!starts_name(c)) {
    unget(c);
    return nullptr;
  }
  int n = 0, total = 0;
  for (; continues_name(c); c = ccgetc(), total++)
    if (n < kMaxName) symb[n++] = static_cast<char>(c);
  unget(c);
  symb[n] = 0;
  if (total > kMaxName - 1) yyerror("symbol too large: %s", symb);
  return lookup();
}

int getcom(void) {
  for (;;) {
    int c = getnsc();
    if (c != '/') return c;
    c = ccgetc();
    if (c == '/') return skip_line_comment();
    if (c != '*') return c;
    c = skip_block_comment();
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
  int c = getnsc();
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
  do c = getnsc();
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
    int c = ccgetc();
    if (c < 0) {
      yyerror("eof in skipped #if(n)def/#else group");
      return;
    }
    if (c == '#') {
      if (!bol) continue;
      Sym *s = getsym();
      if (s == nullptr) continue;
      if (is_keyword(s, "endif")) {
        if (l == 0) {
          macend();
          return;
        }
        l--;
      } else if (is_keyword(s, "ifdef") || is_keyword(s, "ifndef")) {
        l++;
      } else if (is_keyword(s, "else") && l == 0 && f != 2) {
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
  int c = getnsc();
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
  char *params[kMaxParams];
  int n = -1, dots = 0;
  int c = ccgetc();
  if (c == '(') {
    n = 0;
    c = getnsc();
    if (c != ')') {
      unget(c);
      for (;;) {
        Sym *a = getsymdots(&dots);
        if (a == nullptr) goto bad;
        if (n >= kMaxParams) {
          yyerror("too many arguments in #define: %s", s->name);
          goto bad;
        }
        params[n++] = a->name;
        c = getnsc();
        if (c == ')') break;
        if (c != ',' || dots) {
          // The list may have run into the newline: leave it to end the line.
          if (c == '\n' || c < 0) unget(c);
          goto bad;
        }
      }
    }
    c = ccgetc();
  }

  {
    if (c != '\n' && is_space(c)) c = getnsc();
    Body b = {static_cast<char *>(allocn(hunk, 0, 1)), 1};
    int ischr = 0;
    for (;;) {
      if (c < 0) {
        yyerror("eof in a macro: %s", s->name);
        break;
      }
      // 1: a name, perhaps a parameter; also inside quotes.
      if (is_alpha(c) || c == '_') {
        int32 k = 0;
        for (; body_name(c); c = ccgetc()) {
          ensuresymb(k + 2);
          symb[k++] = static_cast<char>(c);
        }
        symb[k] = 0;
        int i = 0;
        while (i < n && strcmp(symb, params[i]) != 0) i++;
        if (i < n) {
          b.add('#');
          b.add('a' + i);
        } else {
          for (int32 j = 0; j < k; j++) b.add(symb[j]);
        }
        continue;
      }
      bool backslash = false;
      if (ischr != 0) {
        if (c == '\\') {
          // 2: an escape; the next character neither ends the quotes nor starts a name.
          b.add(c);
          c = ccgetc();
          if (c < 0) continue;
          if (c == '\\') {
            backslash = true;
          } else {
            goto append;
          }
        } else {
          // 3
          if (c == ischr) ischr = 0;
          goto append;
        }
      } else if (c == '"' || c == '\'') {
        // 4: a string or character constant opens.
        b.add(c);
        ischr = c;
        c = ccgetc();
        continue;
      } else if (c == '/') {
        c = ccgetc();
        if (c == '/') {
          c = skip_line_comment();
          continue;
        }
        if (c == '*') {
          c = skip_block_comment();
          if (c == '\n') {
            yyerror("comment and newline in define: %s", s->name);
            break;
          }
          if (c == '/') c = ccgetc();
          if (c == '\n') break;
          continue;
        }
        b.add('/');
        continue;
      } else if (c == '\\') {
        backslash = true;
      }
      if (backslash) {
        // 5: a continuation line, with or without a carriage return.
        c = ccgetc();
        if (c == '\n') {
          c = ccgetc();
          continue;
        }
        if (c == '\r') {
          c = ccgetc();
          if (c == '\n') {
            c = ccgetc();
            continue;
          }
        }
        b.add('\\');
        continue;
      }
    append:
      // 6
      if (c == '\n') break;
      if (n >= 0 && c == '#') b.add('#');
      b.add(c);
      c = fastgetc();
      if (c == '\n') lineno++;
    }
    do b.add(0);
    while (b.len % 4 != 0);
    b.base[0] = static_cast<char>((n >= 0 ? n + 1 : 0) | (dots ? 0x80 : 0));
    s->macro = b.base;
    if (debug['m']) print("#define %s %s\n", s->name, b.base + 1);
    return;
  }

bad:
  yyerror("syntax in #define: %s", s->name);
  macend();
}

void dodefine(char *cp) {
  size_t len = strlen(cp);
  ensuresymb(static_cast<int32>(len + 1));
  memcpy(symb, cp, len + 1);
  Sym *s;
  const char *body;
  char *eq = strchr(symb, '=');
  if (eq != nullptr) {
    *eq++ = 0;
    s = lookup();
    size_t n = strlen(eq);
    auto *m = static_cast<char *>(alloc(static_cast<int32>(n + 2)));
    memcpy(m + 1, eq, n);
    s->macro = m;
    body = m + 1;
  } else {
    s = lookup();
    s->macro = cmdline_one;
    body = cmdline_one + 1;
  }
  if (debug['m']) print("#define (-D) %s %s\n", s->name, body);
}

void macexpand(Sym *s, char *b) {
  macexpandn(s, b, kExpandSize);
}

void macexpandn(Sym *s, char *b, int32 nb) {
  if (nb <= 0) return;
  const char *m = s->macro;
  char *bp = b, *be = b + nb - 1; // room for the NUL
  char buf[kArgBuf];
  char *arg[kMaxParams];
  int n = 0;

  if (m[0] == 0) {
    for (const char *p = m + 1; *p != 0; p++) {
      if (bp >= be) goto toolong;
      *bp++ = *p;
    }
    *bp = 0;
    if (debug['m']) print("#expand %s %s\n", s->name, b);
    return;
  }

  {
    int c = getnsc();
    if (c != '(') goto syntax;
    int nargs = (m[0] & 0x7F) - 1;
    bool dots = (m[0] & 0x80) != 0;
    char *cp = buf;
    c = ccgetc();
    if (c != ')') {
      unget(c);
      n = 1;
      arg[0] = cp;
      int l = 0;
      // Each stored byte is checked at once, so cp never passes buf + kArgLimit.
      auto full = [&] { return cp - buf >= kArgLimit; };
      for (;;) {
        c = ccgetc();
        if (c < 0) goto toomuch;
        if (c == '"' || c == '\'') {
          int q = c;
          *cp++ = static_cast<char>(c);
          if (full()) goto toomuch;
          for (;;) {
            c = ccgetc();
            if (c < 0) goto toomuch;
            if (c == '\n') goto syntax;
            *cp++ = static_cast<char>(c);
            if (full()) goto toomuch;
            if (c == '\\') {
              c = ccgetc();
              if (c < 0) goto toomuch;
              *cp++ = static_cast<char>(c);
              if (full()) goto toomuch;
            } else if (c == q) {
              break;
            }
          }
          continue;
        }
        if (c == '/') {
          c = ccgetc();
          if (c == '*') {
            c = ccgetc();
            for (;;) {
              if (c < 0) goto toomuch;
              if (c == '*') {
                c = ccgetc();
                if (c == '/') break;
                continue;
              }
              c = ccgetc();
            }
            *cp++ = ' ';
            if (full()) goto toomuch;
            continue;
          }
          if (c == '/') {
            while (c >= 0 && c != '\n') c = ccgetc();
            if (c < 0) goto toomuch;
          } else {
            unget(c);
            c = '/';
          }
        }
        if (l == 0 && c == ',' && !(n == nargs && dots)) {
          *cp++ = 0;
          if (full()) goto toomuch;
          n++;
          if (n > nargs || n > kMaxParams) break;
          arg[n - 1] = cp;
          continue;
        }
        if (l == 0 && c == ')') break;
        if (c == '\n') c = ' ';
        if (c == '(') l++;
        if (c == ')') l--;
        *cp++ = static_cast<char>(c);
        if (full()) goto toomuch;
      }
      *cp = 0;
    }
    if (n != nargs) {
      yyerror("argument mismatch expanding: %s", s->name);
      b[0] = 0;
      return;
    }
  }

  // Substitution: #a.. are the arguments, ## is one #.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(m) + 1; *p != 0;) {
    int c = *p++;
    if (c == '#') {
      c = *p++;
      if (c == 0) {
        yyerror("syntax in macro expansion: %s", s->name);
        break;
      }
      if (c != '#') {
        int i = c - 'a';
        if (i >= 0 && i < n) {
          for (const char *a = arg[i]; *a != 0; a++) {
            if (bp >= be) goto toolong;
            *bp++ = *a;
          }
        }
        continue;
      }
    }
    if (bp >= be) goto toolong;
    *bp++ = static_cast<char>(c);
  }
  *bp = 0;
  if (debug['m']) print("#expand %s %s\n", s->name, b);
  return;

syntax:
  yyerror("syntax in macro expansion: %s", s->name);
  b[0] = 0;
  return;
toomuch:
  yyerror("too much text in macro expansion: %s", s->name);
  b[0] = 0;
  return;
toolong:
  yyerror("macro expansion too long: %s", s->name);
  b[0] = 0;
}

void macinc(void) {
  char str[kIncludeName];
  int c = getnsc();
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
