// A UTF-8 decoder written out from the encoding's definition, as the
// fuzzers' reference for the library's codec.
#ifndef ZK_FUZZ_UTF_REFERENCE_H
#define ZK_FUZZ_UTF_REFERENCE_H

#include <portlib/utf.h>

#include <cstring>

namespace zk::fuzz {

inline bool cont(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The shortest-form decoding of the sequence at s (NUL-terminated): the rune
// and its length, or Runeerror and 1 for anything ill-formed.
inline int ref_decode(const unsigned char *s, Rune *r) {
  unsigned char b = s[0];
  if (b < 0x80) {
    *r = b;
    return 1;
  }
  *r = Runeerror;
  int n;
  Rune v, min;
  if (b >= 0xC2 && b <= 0xDF)
    n = 2, v = b & 0x1F, min = 0x80;
  else if (b >= 0xE0 && b <= 0xEF)
    n = 3, v = b & 0x0F, min = 0x800;
  else if (b >= 0xF0 && b <= 0xF4)
    n = 4, v = b & 0x07, min = 0x10000;
  else
    return 1;
  for (int i = 1; i < n; i++) {
    if (!cont(s[i])) return 1;
    v = v << 6 | (s[i] & 0x3F);
  }
  if (v < min || v > Runemax || (v >= 0xD800 && v <= 0xDFFF)) return 1;
  *r = v;
  return n;
}

inline int ref_utflen(const unsigned char *s) {
  int n = 0;
  Rune r;
  while (*s) s += ref_decode(s, &r), n++;
  return n;
}

inline const unsigned char *ref_utfrune(const unsigned char *s, Rune c) {
  if (c < Runeself)
    return reinterpret_cast<const unsigned char *>(strchr(reinterpret_cast<const char *>(s), c));
  for (;;) {
    if (*s == 0) return nullptr;
    Rune r;
    int n = ref_decode(s, &r);
    if (*s >= Runeself && r == c) return s;
    s += n;
  }
}

// utfutf by its definition: strstr when the needle's first rune is below
// Runesync, otherwise from one occurrence of that rune to the next, stepping
// over the character found so that matches stay at character boundaries.
inline const unsigned char *ref_utfutf(const unsigned char *s1, const unsigned char *s2) {
  auto cs2 = reinterpret_cast<const char *>(s2);
  Rune r;
  ref_decode(s2, &r);
  if (r <= Runesync)
    return reinterpret_cast<const unsigned char *>(strstr(reinterpret_cast<const char *>(s1), cs2));
  size_t n2 = strlen(cs2);
  for (const unsigned char *p = s1;;) {
    p = ref_utfrune(p, r);
    if (p == nullptr || strncmp(reinterpret_cast<const char *>(p), cs2, n2) == 0) return p;
    Rune here;
    p += ref_decode(p, &here);
  }
}

} // namespace zk::fuzz

#endif
