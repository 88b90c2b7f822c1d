// utfecpy: copy into a bounded buffer without cutting a character.
#include <portlib/utf.h>

#include <string.h>

extern "C" char *utfecpy(char *to, char *e, const char *from) {
  if (to >= e) return to;
  auto nul = static_cast<char *>(::memccpy(to, from, 0, static_cast<size_t>(e - to)));
  if (nul != nullptr) return nul - 1;
  // The text did not fit: the last byte must hold the NUL, and a sequence
  // that reaches it is dropped whole by backing up to its lead byte.
  char *end = e - 1;
  while (end > to && (static_cast<unsigned char>(*end) & 0xC0) == 0x80) end--;
  *end = 0;
  return end;
}
