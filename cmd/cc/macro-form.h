// The stored form of a macro, the one place that knows its bytes: #define
// and command-line definitions write it, macexpand and zkcpp's expander
// read it through these helpers.
//
// A form is a header byte, the body from byte kBody, then NULs. Header
// kObjectLike marks an object-like macro, whose body is its text as
// written. Any other header holds the parameter count plus 1 (bits
// kCountMask), with kDots set when the last parameter is "..."; in its body
// a use of parameter i is kEscape followed by kFirstParam + i, and any other
// kEscape is written twice.
#ifndef ZK_CMD_CC_MACRO_FORM_H
#define ZK_CMD_CC_MACRO_FORM_H

#include "cc.h"

namespace zk::cc::form {

constexpr unsigned char kObjectLike = 0;
constexpr unsigned char kCountMask = 0x7F;
constexpr unsigned char kDots = 0x80;
constexpr int32 kBody = 1;
constexpr char kEscape = '#';
constexpr char kFirstParam = 'a';
constexpr int32 kAlign = 4; // a #define pads its form to a multiple of this

inline char encode_header(int nparams, bool dots) {
  return static_cast<char>((nparams >= 0 ? nparams + 1 : kObjectLike) | (dots ? kDots : 0));
}

// What a header says; nparams is -1 for an object-like macro.
struct Header {
  bool object_like;
  int nparams;
  bool dots;
};

inline Header decode_header(const char *m) {
  auto h = static_cast<unsigned char>(m[0]);
  return {h == kObjectLike, (h & kCountMask) - 1, (h & kDots) != 0};
}

inline bool object_like(const char *m) {
  return static_cast<unsigned char>(m[0]) == kObjectLike;
}

inline const char *body(const char *m) {
  return m + kBody;
}

// The second byte of a reference to parameter i.
constexpr char param_byte(int i) {
  return static_cast<char>(kFirstParam + i);
}

// One piece of a function-like body, in order.
struct Piece {
  enum Kind {
    kText,  // text: len bytes at text
    kParam, // a reference to parameter param (it may name none of the arguments)
    kCut,   // an escape cut off by the body's end; the end follows
    kEnd,
  } kind;
  const char *text;
  int32 len;
  int param;
};

// Walks a function-like macro's body piece by piece: runs of text (a doubled
// escape gives one escape byte of text), and parameter references.
class Pieces {
public:
  explicit Pieces(const char *m) : p_(m + kBody) {}

  Piece next() {
    const char *t = p_;
    while (*p_ != 0 && *p_ != kEscape) p_++;
    if (p_ > t) return {Piece::kText, t, static_cast<int32>(p_ - t), 0};
    if (*p_ == 0) return {Piece::kEnd, nullptr, 0, 0};
    char c = p_[1];
    if (c == 0) {
      p_++;
      return {Piece::kCut, nullptr, 0, 0};
    }
    p_ += 2;
    if (c == kEscape) return {Piece::kText, p_ - 1, 1, 0};
    return {Piece::kParam, nullptr, 0, static_cast<unsigned char>(c) - kFirstParam};
  }

private:
  const char *p_;
};

} // namespace zk::cc::form

#endif
