// Shared by the compiler's tests: feeds text to the front end as the file
// t.c and captures what the directives report and print.
#ifndef ZK_TESTS_CMD_CC_SUPPORT_H
#define ZK_TESTS_CMD_CC_SUPPORT_H

#include "cc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace cctest {

// Starts the front end afresh with text as the only input.
inline void feed(const std::string &text) {
  static std::string keep;
  ccinit();
  memset(debug, 0, sizeof debug);
  keep = text;
  newio();
  pushio();
  newtext(const_cast<char *>("t.c"), keep.data(), static_cast<int32>(keep.size()));
}

// Reads the input to its end as a front end would: a '#' that starts a line
// (after blanks) goes to domacro, everything else is returned.
inline std::string drive() {
  std::string text;
  bool bol = true;
  for (;;) {
    int c = ccgetc();
    if (c < 0) return text;
    if (bol && c == '#') {
      domacro();
      continue;
    }
    text += static_cast<char>(c);
    if (c == '\n') {
      bol = true;
    } else if (c != ' ' && c != '\t') {
      bol = false;
    }
  }
}

// Everything left in the input.
inline std::string rest() {
  std::string text;
  for (int c; (c = ccgetc()) >= 0;) text += static_cast<char>(c);
  return text;
}

struct Captured {
  std::string err;
  std::string out;
};

template <typename F> Captured capture(F f) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  f();
  Captured c;
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

// The stored form of name's macro, n bytes of it.
inline std::string form(const char *name, size_t n) {
  Sym *s = slookup(name);
  if (s->macro == nullptr) return "<undefined>";
  return std::string(s->macro, n);
}

} // namespace cctest

#endif
