// Text verbs: s and S count runes for widths and precisions, c is one byte
// as in C, C is one rune; the same output reaches rune sinks as Runes.
#include "format-capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using zk::test::CaptureSink;
using zk::test::sfmt;

struct TextCase {
  const char *fmt;
  const char *arg;
  const char *want;
};

TEST(TextVerbs, StringWidthsAndPrecisionsCountRunes) {
  const TextCase cases[] = {
      {"[%5s]", "\xc3\xa9", "[    \xc3\xa9]"},
      {"[%-4s]", "\xe6\x97\xa5\xe6\x9c\xac", "[\xe6\x97\xa5\xe6\x9c\xac  ]"},
      {"[%.1s]", "\xe6\x97\xa5\xe6\x9c\xac", "[\xe6\x97\xa5]"},
      {"[%3.2s]", "a\xc3\xa9z", "[ a\xc3\xa9]"},
      {"[%.0s]", "abc", "[]"},
      {"[%05s]", "ab", "[   ab]"}, // blanks, as C pads strings
      {"[%s]", nullptr, "[<nil>]"},
      {"[%.3s]",
       "\xff\xfe"
       "abc",
       "[\xff\xfe"
       "a]"}, // an invalid byte is one character, passed through
      // Longer texts, read a word at a time: one character of two bytes
      // first, in the middle, or in the last word still counts as one rune.
      {"[%-12s]", "\xc3\xa9" "bcdefghijk", "[\xc3\xa9" "bcdefghijk ]"},
      {"[%12s]", "abcdef\xc3\xa9" "hijk", "[ abcdef\xc3\xa9" "hijk]"},
      {"[%18s]", "abcdefghijklmnop\xc3\xa9", "[ abcdefghijklmnop\xc3\xa9]"},
      {"[%.9s]", "abcdefgh\xc3\xa9" "xyz", "[abcdefgh\xc3\xa9]"},
      {"[%.8s|]", "abcdefgh\xc3\xa9", "[abcdefgh|]"},
      {"[%-30s]", "abc", "[abc                           ]"}, // blanks beyond 16 and 32
      {"[%40s]", "abc", "[                                     abc]"},
  };
  for (const auto &c : cases) EXPECT_EQ(sfmt(c.fmt, c.arg), c.want) << c.fmt;
}

TEST(TextVerbs, PrecisionStopsReadingAnUnterminatedArray) {
  const char letters[3] = {'a', 'b', 'c'};
  EXPECT_EQ(sfmt("%.3s|%.2s", letters, letters), "abc|ab");
  // Also when the text is copied in pieces through a small window (8, then
  // 1 after a flush, then 7 that fill it exactly); in a heap block of its
  // own, where the asan preset sees a read past it.
  std::unique_ptr<char[]> block(new char[16]);
  std::memcpy(block.get(), "abcdefghijklmnop", 16);
  CaptureSink<char> s(8);
  int rc;
  EXPECT_EQ(s.format(&rc, "%.16s", block.get()), "abcdefghijklmnop");
  EXPECT_EQ(rc, 16);
}

TEST(TextVerbs, CharactersAndRunes) {
  EXPECT_EQ(sfmt("%c|%3c|%-3c|", 'x', 0x1E9, 'y'), "x|  \xe9|y  |"); // c keeps the low byte
  EXPECT_EQ(sfmt("%C|%3C|%C|%C", 0xE9, 0x263A, 0x110000, 0xD800),
            "\xc3\xa9|  \xe2\x98\xba|\xef\xbf\xbd|\xef\xbf\xbd");
  const Rune runes[] = {0x65E5, 0x672C, 'x', 0};
  EXPECT_EQ(sfmt("%S|%.1S|%-4S|%S", runes, runes, runes, static_cast<Rune *>(nullptr)),
            "\xe6\x97\xa5\xe6\x9c\xacx|\xe6\x97\xa5|\xe6\x97\xa5\xe6\x9c\xacx |<nil>");
  const Rune empty[] = {0, 'x', 0};
  EXPECT_EQ(sfmt("[%.0S|%3S|%.2S]", runes, empty, empty), "[|   |]"); // counts start at no rune
  EXPECT_EQ(sfmt("100%% %5%|"), "100% %|");
}

TEST(TextVerbs, RuneSinkTakesDecodedText) {
  CaptureSink<Rune> s(3);
  const Rune runes[] = {0x1F600, 'a', 0};
  int rc;
  std::u32string got = s.format(&rc, "\xc3\xa9[%3s|%c|%C|%S|%.1s]", "\xe6\x97\xa5", 0xE9, 0x263A, runes,
                                "\xff"
                                "b");
  EXPECT_EQ(got, U"\u00e9[  \u65e5|\u00e9|\u263a|\U0001F600a|\ufffd]");
  EXPECT_EQ(rc, static_cast<int>(got.size()));
}

TEST(TextVerbs, BoundedOutputNeverEndsInsideACharacter) {
  char buf[8];
  // Window of 5 bytes: "ab" and the 3 bytes of U+65E5 fit, U+672C does not.
  EXPECT_EQ(snprint(buf, 6, "ab%s", "\xe6\x97\xa5\xe6\x9c\xac"), 5);
  EXPECT_STREQ(buf, "ab\xe6\x97\xa5");
  EXPECT_EQ(snprint(buf, 5, "ab%s", "\xe6\x97\xa5"), 2);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(snprint(buf, 4,
                    "a\xe6\x97\xa5"
                    "b"),
            1); // literal text too
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(snprint(buf, 4, "%C%C", 0xE9, 0xE9), 2);
  EXPECT_STREQ(buf, "\xc3\xa9");
}

// A rune at each end of each UTF-8 length: the one-byte shortcut stops
// below 0x80.
TEST(TextVerbs, RunesAtEachEndOfEachEncodingLength) {
  const struct {
    Rune r;
    const char *want;
  } cases[] = {
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto &c : cases) EXPECT_EQ(sfmt("%C", c.r), c.want) << std::hex << c.r;
}

// A character that fills what is left of a bounded buffer exactly is
// stored: the buffer has the room, nothing needs flushing.
TEST(TextVerbs, BoundedOutputTakesACharacterThatFillsItExactly) {
  const struct {
    int size; // with the NUL
    Rune first, second;
    const char *want;
  } cases[] = {
      {5, 0xE9, 0xE9, "\xc3\xa9\xc3\xa9"},
      {6, 0xE9, 0x263A, "\xc3\xa9\xe2\x98\xba"},
      {7, 0x263A, 0x263A, "\xe2\x98\xba\xe2\x98\xba"},
  };
  for (const auto &c : cases) {
    char buf[16];
    EXPECT_EQ(snprint(buf, c.size, "%C%C", c.first, c.second), c.size - 1) << c.size;
    EXPECT_STREQ(buf, c.want) << c.size;
  }
}

// Texts of every length up to a few words with one two-byte character at
// every place in them: a width counts it as one rune wherever the words
// that the text is read in put it, and a precision stops after it.
TEST(TextVerbs, ACharacterAnywhereInTheTextCountsAsOneRune) {
  for (std::size_t len = 2; len <= 26; len++) {
    for (std::size_t at = 0; at + 2 <= len; at++) {
      std::string text(len, 'a');
      text[at] = '\xc3';
      text[at + 1] = '\xa9';
      int runes = static_cast<int>(len) - 1;
      std::string want = "[" + std::string(3, ' ') + text + "]";
      EXPECT_EQ(sfmt("[%*s]", runes + 3, text.c_str()), want) << len << " " << at;
      int upto = static_cast<int>(at) + 1; // runes up to and with the two-byte one
      EXPECT_EQ(sfmt("[%.*s]", upto, text.c_str()), "[" + text.substr(0, at + 2) + "]") << len << " " << at;
    }
  }
}

// A precision that ends the text where its array ends: nothing past the
// array nor before it is read, at any length (each in a heap block of its
// own, where the asan preset sees a read outside it).
TEST(TextVerbs, PrecisionReadsOnlyTheArrayAtEveryLength) {
  for (std::size_t len = 1; len <= 26; len++) {
    std::unique_ptr<char[]> block(new char[len]);
    for (std::size_t i = 0; i < len; i++) block[i] = static_cast<char>('a' + i);
    std::string want(block.get(), len);
    int prec = static_cast<int>(len);
    EXPECT_EQ(sfmt("%.*s", prec, block.get()), want) << len;
    EXPECT_EQ(sfmt("[%*.*s]", prec + 1, prec, block.get()), "[ " + want + "]") << len;
    CaptureSink<char> s(8);
    int rc;
    EXPECT_EQ(s.format(&rc, "%.*s", prec, block.get()), want) << len;
  }
}

// In a rune sink every byte that starts no character is one Runeerror,
// the lowest continuation byte too; a whole sequence is its rune.
TEST(TextVerbs, RuneSinkTakesEachStrayByteAsOneRuneerror) {
  CaptureSink<Rune> s(3);
  int rc;
  std::u32string got = s.format(&rc, "%s|\x80|%s|%.2s",
                                "a\x80"
                                "b\xbf\xc3"
                                "c",
                                "\xc2\x80", "\x80\x80\x80");
  EXPECT_EQ(got, U"a\ufffdb\ufffd\ufffdc|\ufffd|\u0080|\ufffd\ufffd");
  EXPECT_EQ(rc, static_cast<int>(got.size()));
}

} // namespace
