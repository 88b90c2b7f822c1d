// vseprint and seprint, snprint and vsnprint: the limits of the caller's
// buffer, whole characters at the cut, chaining.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// The same call through the va_list form.
char *vse(char *buf, char *e, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *end = vseprint(buf, e, fmt, ap);
  va_end(ap);
  return end;
}

TEST(BoundedPrint, CutsAtTheBufferEndWithoutHalfCharacters) {
  struct Case {
    const char *name;
    int room; // e - buf
    const char *fmt;
    const char *arg;
    std::string want;
  } const cases[] = {
      {"one byte: only the NUL", 1, "abc", nullptr, ""},
      {"six letters into four", 4, "abcdef", nullptr, "abc"},
      {"exactly full", 7, "abcdef", nullptr, "abcdef"},
      {"three-byte literal at the cut", 5, "ab\xE2\x82\xAC", nullptr, "ab"},
      {"three-byte literal fits", 6, "ab\xE2\x82\xAC", nullptr, "ab\xE2\x82\xAC"},
      {"two-byte literal at the cut", 4, "ab\xC3\xA9", nullptr, "ab"},
      {"four-byte literal at the cut", 6, "ab\xF0\x9F\x98\x80", nullptr, "ab"},
      {"verb output at the cut", 6, "a%s", "b\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC"},
      {"verb output one short", 5, "a%s", "b\xE2\x82\xAC", "ab"},
  };
  for (auto *print : {seprint, vse}) {
    for (const auto &c : cases) {
      char buf[16];
      std::memset(buf, '#', sizeof buf);
      char *end = print(buf, buf + c.room, c.fmt, c.arg);
      ASSERT_NE(end, nullptr) << c.name;
      EXPECT_EQ(end - buf, long(c.want.size())) << c.name;
      EXPECT_EQ(*end, '\0') << c.name;
      EXPECT_EQ(std::string(buf, end), c.want) << c.name;
      EXPECT_EQ(buf[c.room], '#') << c.name << ": wrote past e";
    }
  }
}

TEST(BoundedPrint, RefusesAnEmptyOrReversedBuffer) {
  char buf[4] = {'#', '#', '#', '#'};
  for (auto *print : {seprint, vse}) {
    EXPECT_EQ(print(buf + 2, buf + 2, "x"), nullptr);
    EXPECT_EQ(print(buf + 2, buf, "x"), nullptr);
  }
  EXPECT_EQ(std::string(buf, 4), "####");
}

TEST(BoundedPrint, CallsChainFromTheNul) {
  char buf[10];
  char *e = buf + sizeof buf;
  // Ten bytes hold nine characters and the NUL: "12," and "ab," take six, so 123456 is cut to
  // "123" and p ends on the last byte, buf + 9.
  char *p = seprint(buf, e, "%d,", 12);
  p = seprint(p, e, "%s,", "ab");
  p = seprint(p, e, "%d", 123456);
  EXPECT_STREQ(buf, "12,ab,123");
  EXPECT_EQ(p, buf + 9);
  EXPECT_EQ(seprint(p, e, "more"), p) << "a full buffer takes only the NUL";
}

int vsnprint_of(char *buf, int size, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprint(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

// snprint's size counts the NUL: 1 holds only the NUL, and 0 or less
// nothing at all.
TEST(BoundedPrint, SnprintKeepsToItsSize) {
  struct Case {
    int size;
    int want; // bytes stored before the NUL; -1: nothing written at all
  } const cases[] = {{-1, -1}, {0, -1}, {1, 0}, {2, 1}, {4, 3}, {7, 6}, {8, 6}};
  for (const auto &c : cases) {
    for (bool v : {false, true}) {
      char buf[16];
      std::memset(buf, '#', sizeof buf);
      int n = v ? vsnprint_of(buf, c.size, "%s", "abcdef") : snprint(buf, c.size, "%s", "abcdef");
      std::string what = std::string(v ? "vsnprint" : "snprint") + " size " + std::to_string(c.size);
      if (c.want < 0) {
        EXPECT_EQ(n, 0) << what;
        EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '#'))
            << what << ": wrote into no room";
        continue;
      }
      EXPECT_EQ(n, c.want) << what;
      EXPECT_EQ(std::string(buf, static_cast<std::size_t>(c.want)), std::string("abcdef", c.want)) << what;
      EXPECT_EQ(buf[c.want], '\0') << what;
      EXPECT_EQ(buf[c.size], '#') << what << ": wrote past size";
    }
  }
}

} // namespace
