// utfrune: finds runes at character boundaries only.
#include <portlib/utf.h>

#include "exact-string.h"
#include "search-texts.h"
#include "utf-reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

TEST(RuneFind, FindsTheFirstBoundaryWhereTheRuneIsEncoded) {
  constexpr long kMissing = -1;
  struct Case {
    std::string_view bytes;
    Rune c;
    long at;
  } const cases[] = {
      {"abc"sv, 'b', 1},
      {"abc"sv, 0, 3}, // the terminating NUL
      {"abc"sv, 'z', kMissing},
      {"a\xC3\xA9\xE2\x98\xBA"sv, 0xE9, 1},
      {"a\xC3\xA9\xE2\x98\xBA"sv, 0x263A, 3},
      {"a\xC3\xA9\xE2\x98\xBA"sv, 0x1F600, kMissing},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80"sv, 0x1F600, 0},
      // The first byte E2 begins another rune (U+20AC); the match comes later.
      {"\xE2\x82\xACx\xE2\x98\xBA"sv, 0x263A, 4},
      {"a\xE2\x98"sv, 0x263A, kMissing}, // cut at the end
      // U+00A9 is C2 A9; here the bytes A9 follow an E2 98 lead pair that
      // makes them part of U+2629, so they are not a match.
      {"\xE2\x98\xA9\xC2\xA9"sv, 0xA9, 3},
      // Runeerror also stops at a byte that starts no valid sequence.
      {"ab\x80"sv, Runeerror, 2},
      {"a\xE2\x98"sv, Runeerror, 1},
      {"a\xEF\xBF\xBD"sv, Runeerror, 1},
      {"\xC3\xA9"sv, 0x10FFFF + 1, kMissing},
  };
  for (const auto &c : cases) {
    auto s = zk::test::exact_string(c.bytes);
    char *got = utfrune(s.get(), c.c);
    long at = got == nullptr ? kMissing : got - s.get();
    EXPECT_EQ(at, c.at) << testing::PrintToString(std::string(c.bytes)) << " c=" << c.c;
  }
}

// Runes to look for in text t: every rune that decodes somewhere in it, plus
// ones that never occur as characters or cannot be encoded at all.
std::vector<Rune> runes_to_find(const std::string &t) {
  std::vector<Rune> runes = {0,      'a',     0x7F,     0x80,   0xA9,   0xE9,     0x2603,    0x263A,
                             0xFFFD, 0x1F600, 0x10FFFF, 0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF};
  auto s = reinterpret_cast<const unsigned char *>(t.c_str());
  for (std::size_t i = 0; i < t.size(); i++) {
    Rune r;
    zk::fuzz::ref_decode(s + i, &r);
    runes.push_back(r);
  }
  std::sort(runes.begin(), runes.end());
  runes.erase(std::unique(runes.begin(), runes.end()), runes.end());
  return runes;
}

void expect_as_the_walk(const std::string &text) {
  auto s = zk::test::exact_string(text);
  auto us = reinterpret_cast<const unsigned char *>(s.get());
  for (Rune c : runes_to_find(text)) {
    auto want = reinterpret_cast<const char *>(zk::fuzz::ref_utfrune(us, c));
    ASSERT_EQ(utfrune(s.get(), c), want) << testing::PrintToString(text) << " c=" << c;
  }
}

// The answer is the same as decoding character by character, whatever the
// text holds: runes whose bytes also occur inside or across other
// characters, a real U+FFFD beside ill-formed bytes, cut sequences.
TEST(RuneFind, AgreesWithTheCharacterWalk) {
  for (const std::string &t : zk::test::random_search_texts(3000)) expect_as_the_walk(t);
}

TEST(RuneFind, AgreesWithTheCharacterWalkOnTheDecoderStressFile) {
  auto texts = zk::test::stress_file_texts();
  if (texts.empty()) GTEST_SKIP() << "no " << zk::test::stress_file_path();
  for (const std::string &t : texts) expect_as_the_walk(t);
}

} // namespace
