// utfrune: first position of a rune in a string, at a character boundary.
#include <portlib/utf.h>

#include <cstring>

extern "C" char *utfrune(const char *s, Rune c) {
  if (c < Runeself) return const_cast<char *>(std::strchr(s, static_cast<int>(c)));
  for (;;) {
    auto b = static_cast<unsigned char>(*s);
    if (b < Runeself) {
      if (b == 0) return nullptr;
      s++;
      continue;
    }
    Rune r;
    int n = chartorune(&r, s);
    if (r == c) return const_cast<char *>(s);
    s += n;
  }
}
