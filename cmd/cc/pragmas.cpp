// Pragma handlers: each takes the rest of its line and keeps it for whoever
// asks what the last pragma said.
#include "cc.h"

extern "C" {
const char *pragseen;
char *pragtext;
}

namespace {

// Reads the rest of the line, newline included, into a fresh arena string.
void take_line(const char *keyword) {
  auto *text = static_cast<char *>(allocn(hunk, 0, 1));
  int32 len = 0;
  for (;;) {
    int c = ccgetc();
    if (c < 0 || c == '\n') break;
    text = static_cast<char *>(allocn(text, len + 1, 1));
    text[len++] = static_cast<char>(c);
  }
  text[len] = 0;
  pragseen = keyword;
  pragtext = text;
}

} // namespace

extern "C" void pragpack(void) {
  take_line("pack");
}
extern "C" void pragfpround(void) {
  take_line("fpround");
}
extern "C" void pragtextflag(void) {
  take_line("textflag");
}
extern "C" void pragdataflag(void) {
  take_line("dataflag");
}
extern "C" void pragvararg(void) {
  take_line("varargck");
}
extern "C" void pragincomplete(void) {
  take_line("incomplete");
}
extern "C" void pragdynimport(void) {
  take_line("dynimport");
}
extern "C" void pragdynexport(void) {
  take_line("dynexport");
}
