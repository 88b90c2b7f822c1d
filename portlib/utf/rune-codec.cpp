// UTF-8 codec: one rune to and from its encoding.
#include <portlib/utf.h>

#include "rune-codec.h"

namespace {

using zk::utf::is_cont;
using zk::utf::lead_length;
using zk::utf::second_ok;

constexpr Rune encoded_rune(Rune r) {
  return (r > Runemax || (r >= 0xD800 && r <= 0xDFFF)) ? Rune(Runeerror) : r;
}

} // namespace

extern "C" int chartorune(Rune *r, const char *str) {
  auto s = reinterpret_cast<const unsigned char *>(str);
  unsigned char c = s[0];
  int n = lead_length(c);
  if (n == 1) {
    *r = c;
    return 1;
  }
  // Each byte is looked at only after the one before it proved to be part of
  // the sequence, so a NUL ends the scan before anything past it is read.
  if (n == 0 || !second_ok(c, s[1])) goto bad;
  if (n == 2) {
    *r = Rune(c & 0x1F) << 6 | (s[1] & 0x3F);
    return 2;
  }
  if (!is_cont(s[2])) goto bad;
  if (n == 3) {
    *r = Rune(c & 0x0F) << 12 | Rune(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    return 3;
  }
  if (!is_cont(s[3])) goto bad;
  *r = Rune(c & 0x07) << 18 | Rune(s[1] & 0x3F) << 12 | Rune(s[2] & 0x3F) << 6 | (s[3] & 0x3F);
  return 4;
bad:
  *r = Runeerror;
  return 1;
}

extern "C" int fullrune(const char *str, int n) {
  if (n <= 0) return 0;
  auto s = reinterpret_cast<const unsigned char *>(str);
  int need = lead_length(s[0]);
  if (need <= 1 || n >= need) return 1;
  // A byte that cannot continue the sequence settles chartorune's answer
  // (Runeerror, one byte) before the sequence is complete.
  if (n >= 2 && !second_ok(s[0], s[1])) return 1;
  for (int i = 2; i < n; i++)
    if (!is_cont(s[i])) return 1;
  return 0;
}

extern "C" int runelen(Rune r) {
  r = encoded_rune(r);
  if (r < 0x80) return 1;
  if (r < 0x800) return 2;
  if (r < 0x10000) return 3;
  return 4;
}

extern "C" int runetochar(char *str, const Rune *rp) {
  auto s = reinterpret_cast<unsigned char *>(str);
  Rune r = encoded_rune(*rp);
  if (r < 0x80) {
    s[0] = static_cast<unsigned char>(r);
    return 1;
  }
  if (r < 0x800) {
    s[0] = static_cast<unsigned char>(0xC0 | r >> 6);
    s[1] = static_cast<unsigned char>(0x80 | (r & 0x3F));
    return 2;
  }
  if (r < 0x10000) {
    s[0] = static_cast<unsigned char>(0xE0 | r >> 12);
    s[1] = static_cast<unsigned char>(0x80 | (r >> 6 & 0x3F));
    s[2] = static_cast<unsigned char>(0x80 | (r & 0x3F));
    return 3;
  }
  s[0] = static_cast<unsigned char>(0xF0 | r >> 18);
  s[1] = static_cast<unsigned char>(0x80 | (r >> 12 & 0x3F));
  s[2] = static_cast<unsigned char>(0x80 | (r >> 6 & 0x3F));
  s[3] = static_cast<unsigned char>(0x80 | (r & 0x3F));
  return 4;
}
