// String reading: Brdstr returns a line of any length as a heap string, piece by piece through Brdline.
#include <bufferedio/biobuf.h>

#include <cstdlib>
#include <cstring>

extern "C" char *Brdstr(Biobuf *bp, int delim, int nulldelim) {
  char *s = nullptr;
  size_t n = 0;
  for (;;) {
    auto *p = static_cast<char *>(Brdline(bp, delim));
    int m = Blinelen(bp);
    if (n == 0 && m == 0) return nullptr;
    auto *t = static_cast<char *>(std::realloc(s, n + m + 1));
    if (t == nullptr) {
      std::free(s);
      return nullptr;
    }
    s = t;
    if (p != nullptr) {
      std::memcpy(s + n, p, m);
      n += m;
      if (nulldelim) s[n - 1] = '\0';
      s[n] = '\0';
      return s;
    }
    if (m == 0) { // end of input after earlier pieces
      s[n] = '\0';
      return s;
    }
    // A piece without the delimiter, left buffered by Brdline.
    Bread(bp, s + n, m);
    n += m;
  }
}
