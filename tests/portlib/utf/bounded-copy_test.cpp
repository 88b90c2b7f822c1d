// utfecpy: bounded copies that keep whole characters and always terminate.
#include <portlib/utf.h>

#include "exact-string.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace std::literals;

TEST(BoundedCopy, KeepsTheLongestPrefixOfWholeCharacters) {
  struct Case {
    std::string_view from;
    long room; // e - to
    std::string_view copied;
  } const cases[] = {
      {"abcd"sv, 4, "abc"sv},
      {"abcd"sv, 5, "abcd"sv},
      {"abcd"sv, 1, ""sv},
      {""sv, 1, ""sv},
      {"ab\xE2\x82\xAC"sv, 5, "ab"sv}, // the euro sign leaves no byte for the NUL
      {"ab\xE2\x82\xAC"sv, 6, "ab\xE2\x82\xAC"sv},
      {"ab\xE2\x82\xAC"sv, 4, "ab"sv},
      {"ab\xE2\x82\xAC"sv, 3, "ab"sv},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80"sv, 8, "\xF0\x9F\x98\x80"sv},
      {"\xF0\x9F\x98\x80"sv, 4, ""sv},
      {"\xC3\xA9\xC3\xA9"sv, 4, "\xC3\xA9"sv},
      {"a\x01" "b"sv, 8, "a\x01" "b"sv}, // only the NUL ends the text
      {"\x80\x80\x80\x80"sv, 3, ""sv}, // stray continuation bytes from the start: backing up stops at to
  };
  for (const auto &c : cases) {
    auto from = zk::test::exact_string(c.from);
    auto to = std::make_unique<char[]>(c.room);
    std::memset(to.get(), '#', c.room);
    char *end = utfecpy(to.get(), to.get() + c.room, from.get());
    std::string label = testing::PrintToString(std::string(c.from)) + " room " + std::to_string(c.room);
    EXPECT_EQ(end - to.get(), long(c.copied.size())) << label;
    EXPECT_EQ(*end, 0) << label;
    EXPECT_EQ(std::string_view(to.get(), end - to.get()), c.copied) << label;
  }
}

TEST(BoundedCopy, WritesNothingWithoutRoom) {
  char buf[4] = {'#', '#', '#', '#'};
  // An empty or reversed range returns the start unchanged and gets no NUL; the filler on both
  // sides would show a stray write.
  EXPECT_EQ(utfecpy(buf + 2, buf + 2, "xyz"), buf + 2);
  EXPECT_EQ(utfecpy(buf + 2, buf + 1, "xyz"), buf + 2);
  EXPECT_EQ(std::string_view(buf, 4), "####");
}

} // namespace
