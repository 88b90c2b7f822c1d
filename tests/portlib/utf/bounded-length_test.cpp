// utfnlen: whole runes within m bytes, cut sequences, NULs before m.
#include <portlib/utf.h>

#include "exact-string.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::literals;

TEST(BoundedLength, CountsOnlyWholeRunesWithinTheLimit) {
  struct Case {
    std::string_view bytes;
    long m;
    int runes;
  } const cases[] = {
      {"a\xC3\xA9"sv, 3, 2},
      {"a\xC3\xA9"sv, 2, 1}, // the cut e acute is not counted
      {"a\xC3\xA9"sv, 0, 0},
      {"a\xC3\xA9"sv, -5, 0},
      {"ab"sv, 100, 2}, // the NUL ends the count before m
      {"ab\0cd"sv, 5, 2},
      {"\xE2\x98\xBA\xE2\x98\xBA"sv, 5, 1},
      {"\xE2\x98\xBA\xE2\x98\xBA"sv, 6, 2},
      {"\xF0\x9F\x98\x80"sv, 3, 0},
      {"\xF0\x9F\x98\x80"sv, 4, 1},
      {"\xE2"
       "A"sv,
       1, 0}, // one byte of a would-be sequence is not whole
      {"\xE2"
       "A"sv,
       2, 2}, // but a byte that cannot continue it settles it as invalid
      {"\x80\x80"sv, 2, 2},
      {"\xE2\x98"sv, 10, 2}, // cut by the NUL: two invalid bytes, then the NUL
  };
  for (const auto &c : cases) {
    auto s = zk::test::exact_string(c.bytes);
    EXPECT_EQ(utfnlen(s.get(), c.m), c.runes) << testing::PrintToString(std::string(c.bytes)) << " m=" << c.m;
  }
}

} // namespace
