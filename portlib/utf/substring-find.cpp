// utfutf: first position of one string in another, at a character boundary.
#include <portlib/utf.h>

#include <cstring>

extern "C" const char *utfutf(const char *s1, const char *s2) {
  Rune r;
  chartorune(&r, s2);
  // A needle that starts with a byte below 128 or with a well-formed
  // sequence (other than U+FFFD) can only match where a character starts:
  // neither such a byte nor a lead byte is ever consumed inside a sequence.
  // Every place where its bytes occur is therefore a match.
  if (r != Runeerror) return std::strstr(s1, s2);
  size_t n2 = std::strlen(s2);
  for (const char *p = s1;;) {
    p = utfrune(p, r);
    if (p == nullptr) return nullptr;
    if (std::strncmp(p, s2, n2) == 0) return p;
    // Step over the character found here, not over the needle's first one:
    // utfrune also stops at a single invalid byte, and a longer step would
    // skip a match starting right after it or jump past the haystack's NUL.
    Rune here;
    p += chartorune(&here, p);
  }
}
