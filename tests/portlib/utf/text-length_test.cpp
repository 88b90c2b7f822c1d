// utflen over valid, truncated and invalid sequences.
#include <portlib/utf.h>

#include "exact-string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace std::literals;

TEST(TextLength, CountsOneRunePerDecodedCharacter) {
  struct Case {
    std::string_view bytes;
    int runes;
  } const cases[] = {
      {""sv, 0},
      {"abc"sv, 3},
      {"a\xC3\xA9\xE2\x98\xBA"sv, 3}, // a, e acute, U+263A: 6 bytes
      {"\xF0\x9F\x98\x80x"sv, 2},     // four-byte rune
      {"\x80\x80"sv, 2},              // each stray continuation is one rune
      {"\xE2\x98"sv, 2},              // sequence cut by the NUL: two invalid bytes
      {"\xF0\x9F\x98"sv, 3},
      {"\xC0\x80z"sv, 3},    // overlong NUL: two invalid bytes
      {"\xED\xA0\x80"sv, 3}, // surrogate
      {"\xEF\xBF\xBD"sv, 1}, // a real U+FFFD
      {"ab\0cd"sv, 2},       // an embedded NUL ends the string
  };
  for (const auto &c : cases) {
    auto s = zk::test::exact_string(c.bytes);
    EXPECT_EQ(utflen(s.get()), c.runes) << testing::PrintToString(std::string(c.bytes));
  }
}

// Runs of ASCII may be counted a word at a time: a character to decode, a
// stray byte or the NUL at every position of every alignment gives the same
// count as anywhere else.
TEST(TextLength, EveryPositionAndAlignment) {
  alignas(16) char buf[64];
  for (int align = 0; align < 8; align++) {
    for (int len = 0; len <= 40; len++) {
      std::string plain(len, 'x');
      std::memcpy(buf + align, plain.c_str(), len + 1);
      ASSERT_EQ(utflen(buf + align), len) << align << " " << len;
      for (int p = 0; p + 2 <= len; p++) {
        std::string t = plain;
        t.replace(p, 2, "\xC3\xA9"); // e acute: two bytes, one rune
        std::memcpy(buf + align, t.c_str(), len + 1);
        ASSERT_EQ(utflen(buf + align), len - 1) << align << " " << len << " " << p;
        t = plain;
        t[p] = '\x80'; // a stray continuation byte counts as one rune
        std::memcpy(buf + align, t.c_str(), len + 1);
        ASSERT_EQ(utflen(buf + align), len) << align << " " << len << " " << p;
        t = plain;
        t[p] = 0;
        std::memcpy(buf + align, t.c_str(), len + 1);
        ASSERT_EQ(utflen(buf + align), p) << align << " " << len << " " << p;
      }
    }
  }
}

} // namespace
