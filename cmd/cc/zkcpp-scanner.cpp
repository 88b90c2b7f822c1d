// zkcpp's scanner: see zkcpp-scanner.h.
#include "zkcpp-scanner.h"

#include "lex.h"
#include "macro-form.h"

#include <cstring>

namespace zk::zkcpp {

using zk::cc::continues_name;
using zk::cc::copy_run;
using zk::cc::is_digit;
using zk::cc::kBytes;
using zk::cc::kNameByte;
using zk::cc::kNumberByte;
using zk::cc::kPlainByte;
using zk::cc::starts_name;
using zk::cc::unread_in_buffer;

namespace {

bool from_file() {
  return iostack != nullptr && iostack->file;
}

// Whether the current input is a text being read again that has no byte
// left: a token ends there, as what follows comes from elsewhere.
bool at_text_end() {
  return peekc == kNoPeek && fi.c <= 0 && iostack != nullptr && !iostack->file;
}

// Puts back c, just read from the current buffer by nextc, where it was;
// unlike unget, it stays in the input it came from.
void unread(int c) {
  if (c < 0) {
    unget(c);
    return;
  }
  fi.p--;
  fi.c++;
  if (c == '\n' && iostack->file) lineno--;
}

// Whether c, after prev, is the sign of a number's exponent.
bool exponent_sign(int c, int prev) {
  return (c == '+' || c == '-') && (prev == 'e' || prev == 'E' || prev == 'p' || prev == 'P');
}

// Bytes that a string or character constant takes as they are: any but a
// quote (of either kind, which may end it), a backslash and a newline.
inline constexpr struct QuotedBytes {
  bool of[256] = {};
  constexpr QuotedBytes() {
    for (int c = 0; c < 256; c++) of[c] = c != '"' && c != '\'' && c != '\\' && c != '\n';
  }
} kQuoted;

// The length of the blanks that start t[0, n).
int32 blanks_at(const char *t, int32 n) {
  int32 i = 0;
  while (i < n && (t[i] == ' ' || t[i] == '\t')) i++;
  return i;
}

} // namespace

// A string or character constant, copied as it is; a newline ends an
// unclosed one. Any other byte, a NUL too, is part of it.
template <typename Sink> void Scanner<Sink>::quoted(int q) {
  out_.put(q);
  for (;;) {
    // The bytes in the buffer that can neither end it nor escape one, at once.
    if (peekc == kNoPeek) {
      const char *p = fi.p;
      int32 i = 0;
      while (i < fi.c && kQuoted.of[static_cast<unsigned char>(p[i])]) i++;
      if (i > 0) {
        out_.put_text(p, i);
        fi.p += i;
        fi.c -= i;
      }
    }
    int c = nextc();
    if (c < 0) {
      out_.open();
      return;
    }
    if (c == '\n') {
      out_.open();
      unget(c);
      return;
    }
    out_.put(c);
    if (c == '\\') {
      c = nextc();
      if (c < 0) {
        out_.open();
        return;
      }
      out_.put(c);
    } else if (c == q) {
      return;
    }
  }
}

// A block comment becomes a blank; its newlines stay, to keep the numbering.
// One that the end of input leaves open is reported at the line it began on.
template <typename Sink> void Scanner<Sink>::block_comment() {
  int32 start = lineno;
  out_.put(' ');
  // The bytes in the buffer that can neither close it nor end a line, at once.
  if (peekc == kNoPeek) {
    const char *p = fi.p;
    int32 i = 0;
    while (i < fi.c && p[i] != '*' && p[i] != '\n') i++;
    fi.p += i;
    fi.c -= i;
  }
  int c = zk::cc::skip_block_comment(nextc, [this] {
    out_.newline();
    return false;
  });
  if (c < 0) {
    out_.open();
    errline = start;
    yyerror("unterminated comment");
    errline = 0;
  }
}

// A preprocessing number: digits, letters, '_', '.', and a sign after an exponent letter.
template <typename Sink> void Scanner<Sink>::number(int c) {
  for (;;) {
    out_.put(c);
    int prev = c;
    if (out_.put_run(kNumberByte) > 0) prev = fi.p[-1] & 0xFF;
    // The run may stop where the window is full, before more of the number.
    if (unread_in_buffer() && !exponent_sign(*fi.p & 0xFF, prev) && !kBytes.has(*fi.p, kNumberByte)) return;
    if (at_text_end()) return;
    c = nextc();
    if (continues_name(c) && c < 0x80) continue;
    if (c == '.') continue;
    if (exponent_sign(c, prev)) continue;
    break;
  }
  unget(c);
}

// A name whose first character c has just been read; in_buffer: from the
// buffer, at fi.p[-1].
template <typename Sink> void Scanner<Sink>::name(int c, bool in_buffer) {
  Level *lv = Expander::level_of(iostack);
  const char *at = fi.p - 1;
  int32 k = 0;
  auto keep = [&k](int b) {
    // symb always holds kNsymb bytes: only longer names need to grow it.
    if (k + 2 > kNsymb) ensuresymb(k + 2);
    symb[k++] = static_cast<char>(b);
  };
  if (in_buffer) {
    // A name that ends in the buffer it began in, or with the text read
    // again, is looked up and written where it stands.
    k = 1 + zk::cc::run_length(kNameByte, fi.p, fi.c, [](int32) {}, [](int32) {});
    fi.p += k - 1;
    fi.c -= k - 1;
    if (fi.c > 0 || (iostack != nullptr && !iostack->file)) {
      Sym *s = find_name(at, k);
      if (s == nullptr || s->macro == nullptr) {
        out_.put_name(at, k, false);
        return;
      }
      // A macro's name is kept in symb: its expansion reads on.
      if (k + 1 > kNsymb) ensuresymb(k + 1);
      copy_bytes(symb, at, static_cast<size_t>(k));
      symb[k] = 0;
      macro_name(s, lv, at, k);
      return;
    }
    // The buffer cuts it: the rest is read on into symb.
    ensuresymb(k + 2);
    memcpy(symb, at, static_cast<size_t>(k));
  } else {
    keep(c);
    k += copy_run(kNameByte, symb + k, kNsymb - 2 - k);
  }
  for (;;) {
    // The run may stop where symb is full or the buffer ends, before more of the name.
    if (unread_in_buffer() && !kBytes.has(*fi.p, kNameByte)) break;
    if (at_text_end()) break;
    c = nextc();
    if (!continues_name(c)) {
      unread(c);
      break;
    }
    keep(c);
    k += copy_run(kNameByte, symb + k, kNsymb - 2 - k);
  }
  symb[k] = 0;
  // A name the symbol table does not hold is no macro, and is not entered:
  // the table keeps only the names the directives have seen.
  Sym *s = find_symb(k);
  if (s == nullptr || s->macro == nullptr) {
    out_.put_name(symb, k, false);
    return;
  }
  macro_name(s, lv, at, k);
}

// The name of macro s, its k bytes in symb, read from lv (null for a file)
// at `at`.
template <typename Sink> void Scanner<Sink>::macro_name(Sym *s, Level *lv, const char *at, int32 k) {
  if (lv != nullptr && (lv->painted_at(static_cast<int32>(at - lv->text)) || lv->hides(s))) {
    out_.put_name(symb, k, true);
    return;
  }
  if (lv != nullptr && !zk::cc::form::object_like(s->macro)) {
    // Read again, a function-like name not followed by '(' stays a name,
    // as in C (in a file's text it is an error, reported by the expansion).
    // At the end of an argument it takes no '(' from after the argument.
    int blanks = 0;
    int d;
    while ((d = nextc()) == ' ' || d == '\t') blanks++;
    if (d != '(') {
      if (d >= 0) unread(d);
      if constexpr (Sink::kTop) {
        out_.put_name(symb, k, false);
      } else {
        if (d < 0) {
          out_.put_tail(symb, k);
        } else {
          out_.put_live(symb, k);
        }
      }
      while (blanks-- > 0) out_.put(' ');
      return;
    }
    unread(d);
  }
  if (const Settled *r = ex_.expand(s); r != nullptr && r->len > 0) {
    // As its first token would be written, were it read again.
    if (kJoins(out_.last(), r->text[0] & 0xFF)) out_.put(' ');
    out_.put_result(*r);
  }
  fresh_ = true;
}

// The directive whose '#' has just been read. A #pragma line goes to the
// output as "#pragma" and the rest of the line as it stood, for the
// compiler; every other directive leaves a blank line.
template <typename Sink> void Scanner<Sink>::directive() {
  if constexpr (Sink::kTop) {
    out_.sync(lineno);
    int32 n = 0;
    if (peekc == kNoPeek) {
      int32 i = blanks_at(fi.p, fi.c);
      if (i == fi.c || fi.p[i] == 'p') {
        n = ccpeekline();
        i = blanks_at(fi.p, n);
        if (n - i >= 6 && memcmp(fi.p + i, "pragma", 6) == 0 &&
            (n - i == 6 || !continues_name(fi.p[i + 6] & 0xFF))) {
          // A file's line that fills the reader's buffer without its
          // newline is cut: say so rather than pass on part of it.
          if (fi.p[n - 1] != '\n' && iostack->f >= 0 && n >= kReadSize - 1) {
            yyerror("#pragma line too long");
            n = 0;
          } else {
            n -= i + (fi.p[n - 1] == '\n');
            out_.pragma.assign(fi.p + i, fi.p + i + n);
          }
        } else {
          n = 0;
        }
      }
    }
    domacro();
    if (n > 0) {
      out_.put('#');
      for (int32 j = 0; j < n; j++) out_.put(out_.pragma[j]);
    }
    out_.put('\n');
  }
}

// One token (or run of punctuation and blanks) whose first byte c has been
// read (in_buffer: from the buffer, at fi.p[-1]).
template <typename Sink> void Scanner<Sink>::token(int c, bool in_buffer) {
  if (c == '"' || c == '\'') {
    quoted(c);
  } else if (c == '/') {
    // Comments are gone before macros expand: a '/' that ends one text (an
    // expansion, a file) and a '/' or '*' that begins the next open none.
    const Io *from = iostack;
    int d = nextc();
    if (d == '*' && iostack == from) {
      block_comment();
    } else if (d == '/' && iostack == from) {
      unget(zk::cc::skip_line_comment(nextc));
    } else {
      unget(d);
      out_.put('/');
    }
  } else if (is_digit(c)) {
    number(c);
  } else if (c == '.') {
    // A '.' that ends one text and a digit that begins the next make no number.
    const Io *from = iostack;
    int d = nextc();
    bool here = iostack == from;
    unget(d);
    if (is_digit(d) && here) {
      number(c);
    } else {
      out_.put(c);
    }
  } else if (starts_name(c)) {
    name(c, in_buffer);
  } else {
    out_.put(c);
    // Punctuation stops where settled text begins, for run to copy it.
    out_.put_run(kPlainByte, settled_at_ != nullptr && settled_at_ >= fi.p
                                 ? static_cast<int32>(settled_at_ - fi.p)
                                 : INT32_MAX);
  }
}

template <typename Sink> void Scanner<Sink>::run() {
  bool bol = true;
  char blanks[Sink::kTop ? 256 : 1];
  int nblank = 0;
  if constexpr (!Sink::kTop) {
    // An argument's text begins empty: its first token joins nothing, and
    // may be read on at once.
    last_io_ = iostack;
    find_settled();
    read_on();
  }
  for (;;) {
    // Whether the next byte comes from the buffer, where settled text may begin.
    const Io *from = iostack;
    bool buffered = peekc == kNoPeek;
    bool in_buffer = buffered && fi.c > 0;
    if constexpr (!Sink::kTop) {
      // The argument's end, as reading on would find it.
      if (buffered && fi.c <= 0 && iostack != nullptr && iostack->fence) {
        fi.c = 0;
        break;
      }
    }
    int c = nextc();
    if (c < 0) break;
    if (c == '\n') {
      nblank = 0;
      out_.newline();
      bol = true;
      continue;
    }
    if constexpr (Sink::kTop) {
      if (bol && (c == ' ' || c == '\t')) {
        if (nblank == static_cast<int>(sizeof blanks)) {
          out_.sync(lineno);
          for (int i = 0; i < nblank; i++) out_.put(blanks[i]);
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
      out_.sync(lineno);
      if (nblank > 0) {
        for (int i = 0; i < nblank; i++) out_.put(blanks[i]);
        nblank = 0;
      }
    }
    bol = false;
    // A token from another text than the last one (an expansion begun or
    // left) may not join the last one written.
    if (iostack != last_io_ || fresh_) {
      last_io_ = iostack;
      fresh_ = false;
      if (kJoins(out_.last(), c)) out_.put(' ');
      find_settled();
    }
    if (settled_at_ != nullptr && buffered && from == iostack && fi.p - 1 >= settled_at_ &&
        copy_settled(fi.p - 1))
      continue;
    token(c, in_buffer);
    read_on();
  }
}

// The tokens that follow the last one in the same buffer, with nothing
// pushed back, no expansion begun and no settled stretch ahead, need none
// of run's checks but the line's place: punctuation and names go on here.
template <typename Sink> void Scanner<Sink>::read_on() {
  while (!fresh_ && settled_at_ == nullptr && iostack == last_io_ && peekc == kNoPeek && fi.c > 0) {
    int d = *fi.p & 0xFF;
    if (kBytes.has(static_cast<char>(d), kPlainByte)) {
      out_.sync(lineno);
      fi.p++;
      fi.c--;
      out_.put(d);
      out_.put_run(kPlainByte);
      // Punctuation moves only the buffer's place: a name after it goes on
      // with no other check.
      if (fi.c <= 0) break;
      d = *fi.p & 0xFF;
    }
    if (!starts_name(d)) {
      // More punctuation where the output's window filled.
      if (kBytes.has(static_cast<char>(d), kPlainByte)) continue;
      break;
    }
    out_.sync(lineno);
    fi.p++;
    fi.c--;
    name(d, true);
  }
}

// The next settled stretch of the current input, if it is a text read again.
template <typename Sink> void Scanner<Sink>::find_settled() {
  Level *lv = Expander::level_of(iostack);
  settled_lv_ = lv;
  settled_at_ = lv != nullptr && lv->next_settled < lv->settled.size()
                    ? lv->text + lv->settled[lv->next_settled]
                    : nullptr;
}

// A token begins at `at` (its byte read), at or past the next settled
// stretch: the stretches passed are left to be read as usual; one that
// begins here is copied whole. Returns whether it was.
template <typename Sink> bool Scanner<Sink>::copy_settled(const char *at) {
  Level *lv = settled_lv_;
  auto o = static_cast<int32>(at - lv->text);
  size_t i = lv->next_settled;
  while (i < lv->settled.size() && lv->settled[i] < o) i += 2;
  lv->next_settled = i;
  settled_at_ = i < lv->settled.size() ? lv->text + lv->settled[i] : nullptr;
  if (settled_at_ != at) return false;
  int32 to = lv->settled[i + 1];
  if constexpr (Sink::kTop) {
    out_.put_text(at, to - o);
  } else {
    out_.put_settled(lv, o, to);
  }
  fi.c -= to - o - 1;
  fi.p += to - o - 1;
  lv->next_settled = i + 2;
  settled_at_ = i + 2 < lv->settled.size() ? lv->text + lv->settled[i + 2] : nullptr;
  return true;
}

template class Scanner<Output>;
template class Scanner<ArgText>;

void preprocess(Output &out, Expander &ex) {
  Scanner<Output> sc(out, ex);
  sc.run();
  if (!out.at_bol()) out.put('\n');
}

} // namespace zk::zkcpp
