// The quoted-string verbs q and Q: words stay bare; empty text and text with
// blanks or quotes is put in single quotes with inner single quotes doubled.
#include "format-capture.h"
#include "installed-verbs.h"

#include <gtest/gtest.h>

namespace {

using zk::test::sfmt;

TEST(QuoteVerbs, AreVerbsOnlyOnceInstalled) {
  // Before installation q is an unknown verb, shown as written; the
  // argument stays in the list for the next verb.
  EXPECT_EQ(sfmt("%q %s", "x"), "%q x");
  quotefmtinstall();
  EXPECT_EQ(sfmt("%q", "x y"), "'x y'");
}

struct QuoteCase {
  const char *fmt;
  const char *arg;
  const char *want;
};

TEST(QuoteVerbs, QuoteTextThatNeedsIt) {
  quotefmtinstall();
  const QuoteCase cases[] = {
      {"%q", "word", "word"},
      {"%q", "", "''"},
      {"%q", "hi i'm here", "'hi i''m here'"},
      {"%q", "it's", "'it''s'"},
      {"%q", "''", "''''''"},
      {"%q", "tab\there", "'tab\there'"},
      {"%q", "new\nline", "'new\nline'"},
      {"%q", "say \"x\"", "'say \"x\"'"},
      {"%q", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"%q", nullptr, "<nil>"},
      {"[%8q]", "a b", "[   'a b']"}, // the width counts the quotes
      {"[%-6q]", "a'", "['a''' ]"},
      {"[%5q]", "\xc3\xa9", "[    \xc3\xa9]"},
      {"[%.2q]", "a b", "['a ']"}, // the precision counts runes of the text
      {"[%.1q]", "ab cd", "[a]"},
      {"[%.0q]", "word", "['']"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sfmt(c.fmt, c.arg), c.want) << c.fmt << " " << (c.arg ? c.arg : "null");
}

TEST(QuoteVerbs, RuneStrings) {
  quotefmtinstall();
  const Rune word[] = {0x263A, 'x', 0};
  const Rune blank[] = {'a', ' ', '\'', 0};
  const Rune empty[] = {0};
  EXPECT_EQ(sfmt("%Q|%Q|%Q|%7Q|", word, blank, empty, blank), "\xe2\x98\xbax|'a '''|''| 'a '''|");
}

} // namespace
