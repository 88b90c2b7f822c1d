// Character classes, runs of bytes read straight from the input buffer, and
// comment skipping, shared by the directive module and the preprocessor
// program. The comment skippers take the reader to use, so each caller keeps
// its own (ccgetc, or the inline nextc on a hot path).
#ifndef ZK_CMD_CC_LEX_H
#define ZK_CMD_CC_LEX_H

#include "cc.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace zk::cc {

// C-locale classes over a character read from the input (0 to 255, or
// negative at end of input).
constexpr bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Names as the directives read them: any byte above 127 counts as a letter.
constexpr bool starts_name(int c) {
  return is_alpha(c) || c == '_' || c >= 0x80;
}
constexpr bool continues_name(int c) {
  return starts_name(c) || is_digit(c);
}

// Names in a macro body, where parameters are looked for: ASCII only.
constexpr bool starts_body_name(int c) {
  return is_alpha(c) || c == '_';
}
constexpr bool continues_body_name(int c) {
  return starts_body_name(c) || is_digit(c);
}

// Whether a token beginning with b, written right after a byte a that ends
// another token, could read as one token with it: a name or number going
// on (also into a prefixed constant such as L"x", or a number's '.' or
// exponent sign), or two punctuators forming a longer one or a comment.
// It may say yes where they would not join; a blank between is harmless.
constexpr bool would_join(int a, int b) {
  if (continues_name(a)) {
    if (continues_name(b) || b == '"' || b == '\'') return true;
    if (b == '.') return is_digit(a);
    return (b == '+' || b == '-') && (a == 'e' || a == 'E' || a == 'p' || a == 'P');
  }
  switch (a) {
  case '.':
    return is_digit(b) || b == '.' || b == '%';
  case '+':
  case '&':
  case '|':
    return b == a || b == '=';
  case '-':
    return b == '-' || b == '>' || b == '=';
  case '<':
    return b == '<' || b == '%' || b == ':' || b == '=';
  case '>':
    return b == '>' || b == '=';
  case '/':
    return b == '/' || b == '*' || b == '=';
  case '%':
    return b == ':' || b == '%' || b == '>' || b == '=';
  case ':': // also the end of "%:", which with "%:" makes "%:%:"
    return b == ':' || b == '>' || b == '%';
  case '#':
    return b == '#' || b == '%';
  case '*':
  case '!':
  case '^':
  case '=':
    return b == '=';
  default:
    return false;
  }
}

// Bytes that the readers' fast paths take straight from the input buffer:
// those that go on a name, those that go on a number (but a sign), those
// that the preprocessor passes on as they are once a line has begun (no
// newline, quote, comment, number or name starts there), those that a
// macro call's arguments take as plain text (no newline, quote, comment,
// comma or parenthesis), those of macro text that zkcpp can copy without
// reading them again (no newline, and no name, constant or comment starts
// there), those that go on a name in a #define body, and those that a
// #define body stores as they are outside quotes (no name, quote, comment,
// backslash, newline or '#' there).
enum : uint8_t {
  kNameByte = 1,
  kNumberByte = 2,
  kPlainByte = 4,
  kArgByte = 8,
  kSettledByte = 16,
  kBodyNameByte = 32,
  kBodyTextByte = 64,
};
inline constexpr struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; c++) {
      if (continues_name(c)) of[c] |= kNameByte;
      if ((continues_name(c) && c < 0x80) || c == '.') of[c] |= kNumberByte;
      if (!continues_name(c) && c != '\n' && c != '"' && c != '\'' && c != '/' && c != '.')
        of[c] |= kPlainByte;
      if (c != '\n' && c != '"' && c != '\'' && c != '/' && c != ',' && c != '(' && c != ')')
        of[c] |= kArgByte;
      if (!starts_name(c) && c != '\n' && c != '"' && c != '\'' && c != '/') of[c] |= kSettledByte;
      if (continues_body_name(c)) of[c] |= kBodyNameByte;
      if (!starts_body_name(c) && c != '"' && c != '\'' && c != '/' && c != '\\' && c != '\n' && c != '#')
        of[c] |= kBodyTextByte;
    }
  }
  bool has(char c, uint8_t k) const { return of[static_cast<unsigned char>(c)] & k; }
} kBytes;

constexpr int32 kRunSpill = 8;

// The run readers are forced inline into the hot loops, but not under
// AddressSanitizer: there each inlined copy keeps guarded stack slots of
// its own, and the scanners that deep macro calls nest would outgrow the
// stack.
#if defined(__SANITIZE_ADDRESS__)
#define ZK_RUN_INLINE inline
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZK_RUN_INLINE inline
#endif
#endif
#ifndef ZK_RUN_INLINE
#define ZK_RUN_INLINE [[gnu::always_inline]] inline
#endif

// How many of the 8 bytes at p, from the first, are of class k: the test
// unrolled, stopping at the first byte that is not.
template <size_t... J> ZK_RUN_INLINE int32 lead_of_eight(const char *p, uint8_t k, std::index_sequence<J...>) {
  int32 lead = 8;
  ((kBytes.has(p[J], k) || (lead = J, false)) && ...);
  return lead;
}

// How many of p[0, n), from the first, are of class k. Each block of eight
// that it tests whole, p[i, i + 8), is handed to block(i) (the bytes past
// the run too); past the last block, each byte of the run to byte(i).
template <typename Block, typename Byte>
ZK_RUN_INLINE int32 run_length(uint8_t k, const char *p, int32 n, Block block, Byte byte) {
  int32 i = 0;
  for (; n - i >= 8; i += 8) {
    int32 lead = lead_of_eight(p + i, k, std::make_index_sequence<8>());
    block(i);
    if (lead < 8) return i + lead;
  }
  for (; i < n && kBytes.has(p[i], k); i++) byte(i);
  return i;
}

// Copies to `to`, from the current buffer with nothing pushed back, at most
// max of the bytes of class k that come next; stops where the buffer does.
// Returns how many it took. While eight bytes are there to read and room
// for eight is left, they are copied at once and then tested, so up to
// kRunSpill bytes of to[i, max) past the i taken may be written too.
// Inline wherever it is used: the class is a constant there, and the runs
// are short, so the call would cost as much as the copy.
ZK_RUN_INLINE int32 copy_run(uint8_t k, char *to, int32 max) {
  if (peekc != kNoPeek) return 0;
  const char *p = fi.p;
  int32 n = fi.c < max ? fi.c : max;
  int32 i = run_length(
      k, p, n, [to, p](int32 j) { memcpy(to + j, p + j, 8); }, [to, p](int32 j) { to[j] = p[j]; });
  fi.c -= i;
  fi.p += i;
  return i;
}

// After a run: the byte that ended it is still in the buffer, unread, so a
// reader can leave it there instead of reading it and pushing it back.
inline bool unread_in_buffer() {
  return peekc == kNoPeek && fi.c > 0;
}

// Skips a line comment whose "//" has been read; returns the newline that
// ends it (read, not stored anywhere), or the end of input.
template <typename Get> inline int skip_line_comment(Get get) {
  int c;
  do c = get();
  while (c >= 0 && c != '\n');
  return c;
}

// Skips a block comment whose "/*" has been read. Returns '/' once "*/"
// closed it (a run of '*' before the '/' closes it too), or the end of input.
// Each newline inside is handed to at_newline: when that returns true the
// skip stops and returns the newline, for a caller whose comment may not
// span lines; else the comment goes on.
template <typename Get, typename AtNewline> inline int skip_block_comment(Get get, AtNewline at_newline) {
  int c = get();
  for (;;) {
    if (c == '*') {
      c = get();
      if (c == '/') return c;
      continue;
    }
    if (c < 0) return c;
    if (c == '\n' && at_newline()) return c;
    c = get();
  }
}

// The two ways a block comment meets a newline: it ends the skip (a
// directive line, a macro body) or the comment goes on (macro arguments,
// ordinary text).
inline constexpr auto kStopAtNewline = [] { return true; };
inline constexpr auto kSpanLines = [] { return false; };

} // namespace zk::cc

#endif
