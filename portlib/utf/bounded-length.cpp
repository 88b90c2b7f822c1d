// utfnlen: whole runes in at most m bytes, stopping at a NUL.
#include <portlib/utf.h>

extern "C" int utfnlen(const char *s, long m) {
  int n = 0;
  // Counting the bytes left rather than comparing with s + m keeps a huge or
  // negative m from forming a pointer outside the string.
  for (long left = m; left > 0; n++) {
    auto c = static_cast<unsigned char>(*s);
    if (c < Runeself) {
      if (c == 0) break;
      s++;
      left--;
      continue;
    }
    // fullrune answers the same for every count of UTFmax or more.
    if (!fullrune(s, left < UTFmax ? static_cast<int>(left) : UTFmax)) break;
    Rune r;
    int k = chartorune(&r, s);
    s += k;
    left -= k;
  }
  return n;
}
