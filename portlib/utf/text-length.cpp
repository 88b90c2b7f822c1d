// utflen: runes before the terminating NUL.
#include <portlib/utf.h>

extern "C" int utflen(const char *s) {
  int n = 0;
  for (;;) {
    auto c = static_cast<unsigned char>(*s);
    if (c < Runeself) {
      if (c == 0) return n;
      s++;
    } else {
      Rune r;
      s += chartorune(&r, s);
    }
    n++;
  }
}
