// fmtlocaleinit's defaults and __needsep's digit-by-digit grouping decision.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LocaleDefaults, NullOrEmptySelectTheDefaults) {
  Fmt f{};
  fmtlocaleinit(&f, nullptr, nullptr, nullptr);
  EXPECT_STREQ(f.decimal, ".");
  EXPECT_STREQ(f.thousands, ",");
  EXPECT_STREQ(f.grouping, "\3");

  char empty[] = "", dot[] = ".", comma[] = ",", apos[] = "'", groups[] = "\4";
  fmtlocaleinit(&f, empty, nullptr, nullptr);
  EXPECT_STREQ(f.decimal, ".");
  fmtlocaleinit(&f, dot, empty, nullptr);
  EXPECT_EQ(f.thousands, empty); // an empty separator is kept
  fmtlocaleinit(&f, comma, apos, groups);
  EXPECT_EQ(f.decimal, comma); // stored, not copied
  EXPECT_EQ(f.thousands, apos);
  EXPECT_EQ(f.grouping, groups);
}

// The digits (counted from the right, 1-based) before which __needsep asks
// for a separator, over n digits.
std::string separators(const char *grouping, int n) {
  char *cursor = const_cast<char *>(grouping);
  int ndig = 0;
  std::string at;
  for (int i = 1; i <= n; i++)
    if (__needsep(&ndig, &cursor)) at += std::to_string(i) + " ";
  return at;
}

TEST(LocaleDefaults, NeedsepFollowsTheGroupingBytes) {
  EXPECT_EQ(separators("\3", 7), "4 7 ");
  EXPECT_EQ(separators("\3\2", 9), "4 6 8 "); // 12,34,567: the last size repeats
  EXPECT_EQ(separators("\1", 4), "2 3 4 ");
  EXPECT_EQ(separators("\2\3\x7f", 12), "3 6 "); // 127 ends the grouping
  EXPECT_EQ(separators("\2\xff", 12), "3 ");
  EXPECT_EQ(separators("", 12), "");
  EXPECT_EQ(separators("\x7f", 12), "");
  EXPECT_EQ(separators("\xff", 12), "");
  // Sizes after 127 or 255 are never reached, however many digits follow.
  EXPECT_EQ(separators("\2\x7f\3", 140), "3 ");
  EXPECT_EQ(separators("\2\xff\3", 300), "3 ");
}

TEST(LocaleDefaults, NeedsepRestartsTheCountAtEachSeparator) {
  char grouping[] = "\3\2";
  char *cursor = grouping;
  int ndig = 0;
  for (int i = 0; i < 3; i++) EXPECT_EQ(__needsep(&ndig, &cursor), 0);
  EXPECT_EQ(__needsep(&ndig, &cursor), 1);
  EXPECT_EQ(ndig, 1);
  EXPECT_EQ(cursor, grouping + 1);
  EXPECT_EQ(__needsep(&ndig, &cursor), 0);
  EXPECT_EQ(__needsep(&ndig, &cursor), 1);
  EXPECT_EQ(cursor, grouping + 1); // stays on the last size
}

} // namespace
