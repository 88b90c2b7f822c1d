// utfrune: first position of a rune in a string, at a character boundary.
#include <portlib/utf.h>

#include <cstring>

extern "C" char *utfrune(const char *s, Rune c) {
  if (c < Runeself) return const_cast<char *>(std::strchr(s, static_cast<int>(c)));
  // chartorune never yields a surrogate or a value past Runemax.
  if (c > Runemax || (c >= 0xD800 && c <= 0xDFFF)) return nullptr;
  if (c != Runeerror) {
    // Any other rune decodes only from its own encoding, and wherever that
    // occurs it is at a character boundary: it starts with a lead byte, and
    // a lead byte is never consumed inside a sequence (chartorune takes
    // continuation bytes only after the first). So the first character
    // that decodes to c is the first place where its bytes occur.
    char enc[UTFmax + 1];
    int n = runetochar(enc, &c);
    enc[n] = 0;
    // Its lead byte first, as strchr scans faster than strstr: in text
    // without it (ASCII) that is the whole search. Past a lead byte that
    // begins something else, strstr takes over.
    const char *p = std::strchr(s, static_cast<unsigned char>(enc[0]));
    if (p == nullptr || std::strncmp(p, enc, static_cast<std::size_t>(n)) == 0) return const_cast<char *>(p);
    return const_cast<char *>(std::strstr(p + 1, enc));
  }
  // Runeerror also comes from every ill-formed byte: character by character.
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
