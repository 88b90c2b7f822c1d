// utfrune: finds runes at character boundaries only.
#include <portlib/utf.h>

#include "exact-string.h"

#include <gtest/gtest.h>

#include <string_view>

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

} // namespace
