// Integer verbs: sizes, radix prefixes, digit grouping by the record's
// locale and in fours for x X b, and grouping combined with zero padding.
#include "format-capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using zk::test::CaptureSink;
using zk::test::sfmt;

TEST(IntegerVerbs, SizesPrefixesAndPointers) {
  EXPECT_EQ(sfmt("%hhd %hhu %hd %hu", 255, 257, 65535, 65537), "-1 1 -1 1");
  EXPECT_EQ(sfmt("%lld %llu %llx", LLONG_MIN, ULLONG_MAX, 0x123456789abcdefULL),
            "-9223372036854775808 18446744073709551615 123456789abcdef");
  EXPECT_EQ(sfmt("%ld %lu %zu %jd", -5L, 7UL, sizeof(int), static_cast<intmax_t>(INT64_MIN)),
            "-5 7 4 -9223372036854775808");
  EXPECT_EQ(sfmt("%b %#b %#B|%.0b|%08b", 5, 5, 0, 3), "101 0b101 %#B||00000011");
  EXPECT_EQ(sfmt("%p %p %8p", reinterpret_cast<void *>(0x1234), nullptr, reinterpret_cast<void *>(0xff)),
            "0x1234 0x0     0xff");
}

// 64-bit numbers are converted in parts of nine digits: every part below
// the first keeps its leading zeros, also when it is all zeros.
TEST(IntegerVerbs, SixtyFourBitNumbersKeepZerosInsideTheirParts) {
  const unsigned long long values[] = {4294967296ULL,          5000000000ULL,         1000000000000000000ULL,
                                       10000000000000000001ULL, 999999999000000001ULL, 18000000000000000009ULL,
                                       4294967296000000007ULL};
  for (unsigned long long v : values) {
    char want[64];
    std::snprintf(want, sizeof want, "%llu %lld", v, -static_cast<long long>(v >> 1));
    EXPECT_EQ(sfmt("%llu %lld", v, -static_cast<long long>(v >> 1)), want) << v;
  }
}

// The digit count comes from the bit length and one comparison with a power
// of ten: every power of ten and its neighbours, in every shape that counts
// digits (plain, zero padding, width), as C prints them.
TEST(IntegerVerbs, DigitCountsAtEveryPowerOfTen) {
  unsigned long long p = 1;
  for (int k = 0; k <= 19; k++, p *= 10) {
    for (unsigned long long v : {p - 1, p, p + 1}) {
      for (const char *fmt : {"%llu|%022llu|%-21llu|%lld|%023lld", "%u|%012u|%-11u|%d|%013d"}) {
        bool narrow = fmt[1] == 'u';
        if (narrow && v > UINT_MAX) continue;
        char want[128];
        auto sv = -static_cast<long long>(v >> 1);
        if (narrow)
          std::snprintf(want, sizeof want, fmt, unsigned(v), unsigned(v), unsigned(v), int(sv), int(sv));
        else
          std::snprintf(want, sizeof want, fmt, v, v, v, sv, sv);
        std::string got = narrow ? sfmt(fmt, unsigned(v), unsigned(v), unsigned(v), int(sv), int(sv))
                                 : sfmt(fmt, v, v, v, sv, sv);
        EXPECT_EQ(got, want) << fmt << " " << v;
      }
    }
  }
}

struct GroupCase {
  const char *fmt;
  long long value;
  const char *want;
};

TEST(IntegerVerbs, GroupsDigitsAndPadsWithoutLeadingSeparator) {
  const GroupCase cases[] = {
      {"%'lld", 0, "0"},
      {"%'lld", 999, "999"},
      {"%'lld", 1234567, "1,234,567"},
      {"%'lld", -1234567, "-1,234,567"},
      {"%'lld", LLONG_MIN, "-9,223,372,036,854,775,808"},
      {"%'llu", -1, "18,446,744,073,709,551,615"},
      {"%'llo", 01234567, "1,234,567"},
      {"%'.6lld", 1234, "001,234"},    // precision zeros are grouped
      {"%'10lld", 1234, "     1,234"}, // blanks are never grouped
      {"%'-10lld|", 1234, "1,234     |"},
      {"%'+lld", 1234, "+1,234"},
      {"%'07lld", 1234, "001,234"},  // zeros fill the width, grouped
      {"%'08lld", 1234, " 001,234"}, // the one column left would be a separator: blank
      {"%'09lld", 1234, "0,001,234"},
      {"%'010lld", -1234, "-0,001,234"}, // the sign takes a column
      {"%'011lld", -1234, "-00,001,234"},
      {"%'013lld", -1234, " -000,001,234"}, // blanks go before the sign
      {"%'llx", 0x12345, "1,2345"},         // x X b: groups of four
      {"%'llX", 0xABCDEF12, "ABCD,EF12"},
      {"%'#llx", 0x12345, "0x1,2345"},
      {"%'08llx", 0x12345, "001,2345"},
      {"%'010llx", 0x12345, " 0001,2345"},
      {"%'#011llx", 0x12345, "0x0001,2345"},
      {"%'llb", 0x35, "11,0101"},
      {"%'030lld", 1, "00,000,000,000,000,000,000,001"},
  };
  for (const auto &c : cases) EXPECT_EQ(sfmt(c.fmt, c.value), c.want) << c.fmt;
}

struct LocaleCase {
  const char *thousands;
  const char *grouping;
  const char *fmt;
  int value;
  const char *want;
};

TEST(IntegerVerbs, FollowsTheRecordsSeparatorAndGrouping) {
  const LocaleCase cases[] = {
      {".", "\3\2", "%'d", 1234567, "12.34.567"}, // the last size repeats
      {".", "\2\3", "%'d", 2147483647, "21.474.836.47"},
      {".", "\3\2", "%'015d", 1234567, "00.00.12.34.567"}, // zeros grouped past the change of size
      {".", "\1", "%'d", 1234, "1.2.3.4"},
      {".", "\1\2", "%'d", 1234567, "12.34.56.7"}, // a first size of 1, then 2
      {".", "\3\1", "%'d", 1234567, "1.2.3.4.567"},  // a last size of 1
      {"::", "\3", "%'d", 1234567, "1::234::567"},    // a separator of two characters
      {":\001", "\3", "%'d", 1234567, "1:\001234:\001567"}, // whose second byte is 1
      {".", "\2\x7f", "%'d", 1234567, "12345.67"}, // 127: no further groups
      {".", "", "%'d", 1234567, "1234567"},        // no sizes at all
      {".", "\xff", "%'d", 1234567, "1234567"},
      {"", "\3", "%'012d", 1234567, "000001234567"}, // an empty separator groups nothing
      {"\xe2\x80\x89", "\3", "%'10d", 1234567,
       " 1\xe2\x80\x89"
       "234\xe2\x80\x89"
       "567"}, // width in runes
      {"\xe2\x80\x89", "\3", "%'010d", 1234,
       "00\xe2\x80\x89"
       "001\xe2\x80\x89"
       "234"},
      {"'", "\3", "%'x", 0x123456, "12'3456"}, // fours keep the record's separator
  };
  for (const auto &c : cases) {
    CaptureSink<char> s(5, nullptr, const_cast<char *>(c.thousands), const_cast<char *>(c.grouping));
    int rc;
    std::string got = s.format(&rc, c.fmt, c.value);
    EXPECT_EQ(got, c.want) << c.fmt << " grouping " << testing::PrintToString(std::string(c.grouping));
    EXPECT_EQ(rc, static_cast<int>(got.size()));
  }
  // A number too long to be built in one piece is written digit by digit,
  // with the same separators, down to the last digit.
  CaptureSink<char> s(5, nullptr, const_cast<char *>("."), const_cast<char *>("\1"));
  int rc;
  std::string zeros;
  for (int i = 0; i < 148; i++) zeros += "0.";
  EXPECT_EQ(s.format(&rc, "%'0300d", 12), " " + zeros + "1.2");
  // 127 and 255 after a size end the groups for good, however many digits
  // (and sizes) follow.
  for (const char *grouping : {"\2\x7f", "\2\xff", "\2\x7f\3", "\2\xff\3"}) {
    CaptureSink<char> g(5, nullptr, const_cast<char *>("."), const_cast<char *>(grouping));
    EXPECT_EQ(g.format(&rc, "%'0300d", 7), std::string(297, '0') + ".07")
        << testing::PrintToString(std::string(grouping));
  }
  // A list of sizes that goes on past the digits looked at one by one, and
  // so many digits that they reach past them too.
  std::string sizes(400, '\2');
  CaptureSink<char> l(5, nullptr, const_cast<char *>("."), sizes.data());
  std::string pairs;
  for (int p = 666; p >= 0; p--) {
    pairs += p == 0 ? '7' : '0';
    if (p > 0 && p % 2 == 0) pairs += '.';
  }
  EXPECT_EQ(l.format(&rc, "%'01000d", 7), pairs);
}

TEST(IntegerVerbs, GroupsHugeZeroPaddingWithoutLosingTheRhythm) {
  // Past the digits the grouper looks at one by one, the last group size
  // keeps repeating.
  std::string got = sfmt("%'01499d", 7);
  ASSERT_EQ(got.size(), 1499u);
  EXPECT_EQ(got.substr(got.size() - 7), "000,007");
  for (size_t i = 0; i < got.size(); i++) {
    size_t from_right = got.size() - 1 - i;
    ASSERT_EQ(got[i], from_right % 4 == 3 ? ',' : '0') << i;
    if (i == got.size() - 2) break;
  }
  // One column more would start with a separator: it stays blank.
  EXPECT_EQ(sfmt("%'01500d", 7), " " + got);
}

TEST(IntegerVerbs, CountsEverySeparatorOfALongPrecision) {
  // 452 digits in groups of three have 150 separators (the last at digit
  // 450, among the last of the digits the grouper answers bit by bit): 602
  // columns, so 98 blanks fill a width of 700. Past 512 digits the
  // separators are counted by their period; 514 digits end on one.
  for (int prec : {452, 454, 512, 514}) {
    std::string got = sfmt("%'*.*d", 700, prec, 7);
    ASSERT_EQ(got.size(), 700u) << prec;
    size_t blanks = 700 - (prec + (prec - 1) / 3);
    EXPECT_EQ(got.find_first_not_of(' '), blanks) << prec;
    EXPECT_EQ(got.substr(blanks, 4), prec % 3 == 1 ? "0,00" : prec % 3 == 2 ? "00,0" : "000,") << prec;
    EXPECT_EQ(got.substr(got.size() - 5), "0,007") << prec;
  }
}

TEST(IntegerVerbs, APeriodThatEndsOnTheLastAnsweredDigitKeepsThatSeparator) {
  // Groups of four and of two reach digit 512 exactly, where the bits end
  // and the period takes over: the separator there is written once.
  for (const char *grouping : {"\4", "\2", "\1", "\x40"})
    for (int n : {512, 513, 520, 600}) {
      int size = grouping[0];
      std::string want(n, '0');
      want.back() = '7';
      for (int p = size; p < n; p += size) want.insert(want.size() - p - p / size + 1, 1, ',');
      CaptureSink<char> s(5, nullptr, const_cast<char *>(","), const_cast<char *>(grouping));
      int rc;
      EXPECT_EQ(s.format(&rc, "%'.*d", n, 7), want) << size << " " << n;
    }
}

// Zero padding to every width, up to past the digits the grouper answers bit
// by bit: as many digits as fit with their separators, and a column that
// only a separator could fill left blank. The text wanted is built digit by
// digit from the group sizes (the last size repeats).
TEST(IntegerVerbs, ZeroPaddingToEveryWidthKeepsWholeGroups) {
  constexpr int kWidest = 1100;
  for (const char *grouping : {"\3", "\1\2", "\2\3"}) {
    std::vector<bool> sep(kWidest + 1); // sep[p]: a separator between digits p and p - 1
    const char *g = grouping;
    for (int at = *g; at <= kWidest; at += *g) {
      sep[static_cast<size_t>(at)] = true;
      if (g[1] != 0) g++;
    }
    for (int width = 1; width <= kWidest; width++) {
      CaptureSink<char> s(5, nullptr, const_cast<char *>("."), const_cast<char *>(grouping));
      std::string reversed = "7";
      for (int p = 1;; p++) {
        std::string next = sep[static_cast<size_t>(p)] ? ".0" : "0"; // backwards
        if (static_cast<int>(reversed.size() + next.size()) > width) break;
        reversed += next;
      }
      std::string want(static_cast<size_t>(width) - reversed.size(), ' ');
      want.append(reversed.rbegin(), reversed.rend());
      int rc;
      ASSERT_EQ(s.format(&rc, "%'0*d", width, 7), want)
          << testing::PrintToString(std::string(grouping)) << " " << width;
      ASSERT_EQ(rc, width);
    }
  }
}

TEST(IntegerVerbs, WritesRunesIntoARuneSink) {
  CaptureSink<Rune> s(3);
  int rc;
  std::u32string got = s.format(&rc, "%'d|%-5x|%#o", -1234567, 255, 8);
  EXPECT_EQ(got, U"-1,234,567|ff   |010");
  EXPECT_EQ(rc, static_cast<int>(got.size()));
}

} // namespace
