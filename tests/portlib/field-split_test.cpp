// getfields in both modes, with max limits and a multi-byte separator.
#include <portlib/portlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char *text;
  const char *set;
  int max;
  int mflag;
  std::vector<std::string> fields;
};

TEST(FieldSplit, SplitsInBothModes) {
  const Case cases[] = {
      {"a,b,,c", ",", 10, 0, {"a", "b", "", "c"}},
      {"a,b,,c", ",", 10, 1, {"a", "b", "c"}},
      {",a,", ",", 10, 0, {"", "a", ""}},
      {",a,", ",", 10, 1, {"a"}},
      {"", ",", 10, 0, {""}},
      {"", ",", 10, 1, {}},
      {"  a  b  ", " ", 10, 1, {"a", "b"}},
      {"a b c", " ", 2, 1, {"a", "b c"}},
      {"a b c", " ", 2, 0, {"a", "b c"}},
      {"a b c", " ", 1, 0, {"a b c"}}, // no NUL is written
      {"a b c", " ", 1, 1, {"a b c"}},
      {"a b ", " ", 2, 1, {"a", "b "}}, // once max fields exist, separators stay
      {"a\tb c", " \t", 10, 0, {"a", "b", "c"}},
      {"x\xC2\xB7y\xC2\xB7\xC2\xB7z", "\xC2\xB7", 10, 1, {"x", "y", "z"}},
      {"\xE2\x98\xBA,\xC3\xA9", ",", 10, 0, {"\xE2\x98\xBA", "\xC3\xA9"}},
  };
  for (const auto &c : cases) {
    std::string buf = c.text;
    char *args[10];
    int n = getfields(buf.data(), args, c.max, c.mflag, c.set);
    std::vector<std::string> got(args, args + n);
    EXPECT_EQ(got, c.fields) << c.text << " max " << c.max << " mflag " << c.mflag;
    if (c.max == 1 && c.mflag == 0) {
      EXPECT_EQ(buf, c.text);
    }
  }
}

TEST(FieldSplit, MaxZeroWritesNothing) {
  char text[] = "a b";
  char *args[2] = {nullptr, nullptr};
  EXPECT_EQ(getfields(text, args, 0, 0, " "), 0);
  EXPECT_EQ(args[0], nullptr);
  EXPECT_STREQ(text, "a b");
}

// The separator's first byte becomes the NUL; its later bytes stay between
// the two fields, outside both.
TEST(FieldSplit, MultiByteSeparatorIsCutAtItsFirstByte) {
  char text[] = "ab\xC2\xB7"
                "cd";
  char *args[4];
  ASSERT_EQ(getfields(text, args, 4, 0, "\xC2\xB7"), 2);
  EXPECT_EQ(args[0], text);
  EXPECT_EQ(text[2], '\0');
  EXPECT_EQ(text[3], '\xB7');
  EXPECT_EQ(args[1], text + 4);
  EXPECT_STREQ(args[1], "cd");
}

} // namespace
