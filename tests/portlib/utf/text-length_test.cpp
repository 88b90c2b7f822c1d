// utflen over valid, truncated and invalid sequences.
#include <portlib/utf.h>

#include "exact-string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

int decoded = 0;

// The codec's decoder, counted (text-length_test.cmake wraps it).
extern "C" int __real_chartorune(Rune *r, const char *s);
extern "C" int __wrap_chartorune(Rune *r, const char *s) {
  decoded++;
  return __real_chartorune(r, s);
}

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
      // Ill-formed texts that a validator with a wrong state would take for
      // well-formed (counting 6, 15 and 12): stray bytes right after an error.
      {"\xE1\x80\x80\x01\xE1\x80\x80\x80\xA0\x80\x80\x01\xA0\xE1\xF0"sv, 11},
      {"\x80\xA0\x01\x80\x80\x80" "AA\x01\x80\xA0\x01\x80\x80\x80\x01" "A\x01" "AA\x01" "A\x01" "A\x80\xA0\x01\x80\x80\x80"sv,
       30},
      {"\xC2\xED\xC2\x80\x80\x80\x80\xC2\xED\xC2\x80\x80\x80\x80"
       "\xC2\xED\xC2\x80\x80\x80\x80\xC2\xED\xC2\x80\x80\x80\x80"sv,
       24},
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

// What utflen must give: the steps chartorune takes to the NUL.
int reference_length(const char *s) {
  int n = 0;
  for (Rune r; *s; n++) s += chartorune(&r, s);
  return n;
}

// Every lead byte against every second byte and a choice of third and fourth
// bytes, inside well-formed text and at each place around the edge of a
// 16-byte block: well-formed text is counted by validating it in blocks, so
// the validation must accept exactly what chartorune decodes as one rune.
TEST(TextLength, EverySequenceAsTheCodecReadsIt) {
  const unsigned char tails[] = {0x80, 0x90, 0xBF, 'A'};
  const std::string e_acute = "\xC3\xA9";
  for (std::string prefix : {std::string("a"), e_acute + e_acute + e_acute + e_acute + e_acute + e_acute,
                             "a" + e_acute + e_acute + e_acute + e_acute + e_acute + e_acute,
                             e_acute + e_acute + e_acute + e_acute + e_acute + e_acute + e_acute,
                             e_acute + e_acute + e_acute + e_acute + e_acute + e_acute + "ab"}) {
    std::string suffix = "z" + e_acute + e_acute + e_acute + e_acute + e_acute + e_acute + e_acute + e_acute;
    alignas(16) char buf[64];
    std::size_t at = prefix.size();
    std::memcpy(buf, prefix.data(), at);
    std::memcpy(buf + at + 4, suffix.c_str(), suffix.size() + 1);
    for (int b0 = 0x80; b0 <= 0xFF; b0++)
      for (int b1 = 1; b1 <= 0xFF; b1++)
        for (unsigned char b2 : tails)
          for (unsigned char b3 : tails) {
            buf[at] = static_cast<char>(b0);
            buf[at + 1] = static_cast<char>(b1);
            buf[at + 2] = static_cast<char>(b2);
            buf[at + 3] = static_cast<char>(b3);
            ASSERT_EQ(utflen(buf), reference_length(buf))
                << at << ": " << b0 << " " << b1 << " " << int{b2} << " " << int{b3};
          }
  }
}

// Long texts of runes of every length, well-formed and then with one fault
// put at every kind of place (the text is split for counting, so the places
// near the quarters matter), from exactly sized heap buffers.
TEST(TextLength, LongTextsWithAndWithoutAFault) {
  const char *runes[] = {"a",
                         " ",
                         "\xC2\x80",
                         "\xDF\xBF",
                         "\xE0\xA0\x80",
                         "\xED\x9F\xBF",
                         "\xEE\x80\x80",
                         "\xEF\xBF\xBF",
                         "\xF0\x90\x80\x80",
                         "\xF4\x8F\xBF\xBF",
                         "\xC3\xA9",
                         "\xE2\x98\xBA"};
  const char *faults[] = {"\x80",         "\xC0\x80",         "\xC1\xBF",         "\xE0\x80\x80",
                          "\xED\xA0\x80", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5",
                          "\xFF",         "\xE2\x98",         "\xF0\x9F\x98",     "\xC3"};
  unsigned seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
  for (int len = 0; len < 400; len += 1 + len / 8) {
    std::string text;
    while (static_cast<int>(text.size()) < len) text += runes[next() % std::size(runes)];
    auto s = zk::test::exact_string(text);
    ASSERT_EQ(utflen(s.get()), reference_length(s.get())) << len;
    for (const char *fault : faults) {
      for (std::size_t at :
           {std::size_t{0}, text.size() / 4, text.size() / 2, text.size() * 3 / 4, text.size()}) {
        for (int shift = -2; shift <= 2; shift++) {
          std::size_t pos = std::min(
              text.size(), static_cast<std::size_t>(std::max<long>(0, static_cast<long>(at) + shift)));
          std::string bad = text.substr(0, pos) + fault + text.substr(pos);
          auto b = zk::test::exact_string(bad);
          ASSERT_EQ(utflen(b.get()), reference_length(b.get())) << len << " " << pos;
        }
      }
    }
  }
}

// Well-formed text is counted without decoding rune by rune, also where a
// block of 16 bytes ends just before a multi-byte rune, or just after one
// that ends it; a text with a sequence cut at such an end is decoded.
TEST(TextLength, WellFormedTextIsCountedWithoutDecoding) {
  struct Case {
    std::string text;
    int runes;
    bool decoded;
  } const cases[] = {
      {"\xC3\xA9" + std::string(14, 'a') + "\xC3\xA9", 16, false},            // a lead right after the block
      {"\xC3\xA9" + std::string(14, 'a') + "\xE2\x98\xBA" + "b", 17, false},  // a lead, then more
      {"\xC3\xA9" + std::string(11, 'a') + "\xE2\x98\xBA" + "bc", 15, false}, // a rune ends the block
      {"\xC3\xA9" + std::string(13, 'a') + "\xC3" + "b", 16, true}, // the block ends in a cut sequence
  };
  for (const auto &c : cases) {
    auto s = zk::test::exact_string(c.text);
    decoded = 0;
    EXPECT_EQ(utflen(s.get()), c.runes) << testing::PrintToString(c.text);
    EXPECT_EQ(decoded > 0, c.decoded) << testing::PrintToString(c.text);
  }
}

// Text whose NUL is the last byte before a page that may not be read, at
// every alignment: counting a word or a block at a time never reads into
// the next page.
TEST(TextLength, NeverReadsPastThePageOfTheNul) {
  const long page = sysconf(_SC_PAGESIZE);
  auto *area = static_cast<char *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
  char *end = area + page - 1; // the NUL goes here
  for (const std::string &unit : {std::string("x"), std::string("\xC3\xA9"), std::string("\xF0\x9F\x98\x80")}) {
    for (std::size_t len = 0; len <= 70; len++) {
      std::string text;
      while (text.size() + unit.size() <= len) text += unit;
      text.insert(0, len - text.size(), 'a'); // ASCII first, so the word scan runs
      char *s = end - text.size();
      std::memcpy(s, text.c_str(), text.size() + 1);
      ASSERT_EQ(utflen(s), reference_length(s)) << testing::PrintToString(text);
    }
  }
  munmap(area, 2 * page);
}

// Every mix of runes of every length, at every length of text up to a few
// blocks and at every alignment, is counted without decoding: the validators
// accept all of well-formed UTF-8 (the narrow second bytes at both ends of
// their ranges included), whichever of them sees each part of the text.
TEST(TextLength, EveryWellFormedMixIsCountedWithoutDecoding) {
  const char *runes[] = {"a",
                         "\x7F",
                         "\xC2\x80",
                         "\xDF\xBF",
                         "\xE0\xA0\x80",
                         "\xE0\xBF\xBF",
                         "\xE1\x80\x80",
                         "\xEC\xBF\xBF",
                         "\xED\x80\x80",
                         "\xED\x9F\xBF",
                         "\xEE\x80\x80",
                         "\xEF\xBF\xBF",
                         "\xF0\x90\x80\x80",
                         "\xF0\xBF\xBF\xBF",
                         "\xF1\x80\x80\x80",
                         "\xF3\xBF\xBF\xBF",
                         "\xF4\x80\x80\x80",
                         "\xF4\x8F\xBF\xBF"};
  unsigned seed = 2027;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
  alignas(16) char buf[128];
  for (int round = 0; round < 40; round++) {
    for (std::size_t want = 0; want <= 80; want++) {
      std::string text;
      int count = 0;
      while (text.size() < want) {
        text += runes[next() % std::size(runes)];
        count++;
      }
      int align = static_cast<int>(next() % 16);
      std::memcpy(buf + align, text.c_str(), text.size() + 1);
      decoded = 0;
      ASSERT_EQ(utflen(buf + align), count) << testing::PrintToString(text) << " at " << align;
      ASSERT_EQ(decoded, 0) << testing::PrintToString(text) << " at " << align;
    }
  }
}

} // namespace
