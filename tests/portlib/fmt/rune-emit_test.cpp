// fmtrune: encoding, counting and the room checks in byte and rune sinks.
#include <portlib/fmt.h>

#include "recording-sink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bytes that each __fmtflush call was asked to make free.
std::vector<int> asked;

} // namespace

extern "C" void *__real___fmtflush(Fmt *f, void *t, int n);

// Stands in for __fmtflush when the tests are linked with the linker's --wrap option: it notes the
// size asked for, then passes the call on. C linkage keeps both names as the linker expects them.
extern "C" void *__wrap___fmtflush(Fmt *f, void *t, int n) {
  asked.push_back(n);
  return __real___fmtflush(f, t, n);
}

namespace {

using zk::test::RecordingSink;

// Each row gives the units already used and the requests expected. With 7 of 8 bytes used, 0xE9
// needs two, so one request for 2 is made and the count ends at 9. A value past 0x10FFFF is
// written as the three bytes of U+FFFD, and room is asked for those three.
TEST(RuneEmit, ByteSinkAsksForRoomOnlyNearTheEnd) {
  struct Case {
    const char *name;
    int window, used;
    Rune r;
    std::vector<int> asked;
    std::string bytes;
  } const cases[] = {
      {"plenty of room", 8, 0, 0x263A, {}, "\xE2\x98\xBA"},
      {"two left, two-byte rune", 8, 6, 0xE9, {}, "\xC3\xA9"},
      {"three left, three-byte rune", 8, 5, 0x263A, {}, "\xE2\x98\xBA"},
      {"three left, four-byte rune", 8, 5, 0x1F600, {4}, "\xF0\x9F\x98\x80"},
      {"one left, two-byte rune", 8, 7, 0xE9, {2}, "\xC3\xA9"},
      {"full, ascii", 8, 8, 'a', {1}, "a"},
      {"one left, ascii", 8, 7, 'a', {}, "a"},
      {"no rune at all", 8, 6, 0x110000, {3}, "\xEF\xBF\xBD"},
  };
  for (const auto &c : cases) {
    RecordingSink<char> s(c.window);
    s.prefill(c.used);
    std::string before = s.all();
    // The list is shared by every row and test, so it is emptied just before the call under test.
    asked.clear();
    EXPECT_EQ(fmtrune(&s.f, int(c.r)), 0) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(s.all(), before + c.bytes) << c.name;
    EXPECT_EQ(s.f.nfmt, c.used + int(c.bytes.size())) << c.name;
  }
}

TEST(RuneEmit, RuneSinkStoresOneRuneAndAsksForFourBytes) {
  RecordingSink<Rune> s(2);
  asked.clear();
  EXPECT_EQ(fmtrune(&s.f, 0x263A), 0);
  EXPECT_EQ(fmtrune(&s.f, 'b'), 0);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(fmtrune(&s.f, 0x1F600), 0);
  // The request is in bytes even though the window counts runes: one Rune takes four.
  EXPECT_EQ(asked, std::vector<int>{4});
  EXPECT_EQ(s.all(), (std::u32string{0x263A, 'b', 0x1F600}));
  EXPECT_EQ(s.f.nfmt, 3);
}

TEST(RuneEmit, FailsWhenTheSinkCannotMakeRoom) {
  RecordingSink<char> bytes(4);
  bytes.prefill(2);
  bytes.refuse = true;
  // Two bytes are free but the rune needs three. On failure no part of it is written: position and
  // count stay as they were.
  EXPECT_EQ(fmtrune(&bytes.f, 0x263A), -1);
  EXPECT_EQ(bytes.f.nfmt, 2);
  EXPECT_EQ(bytes.f.to, bytes.window.data() + 2);

  RecordingSink<Rune> runes(1);
  runes.prefill(1);
  runes.refuse = true;
  EXPECT_EQ(fmtrune(&runes.f, 'x'), -1);
  EXPECT_EQ(runes.f.nfmt, 1);
}

} // namespace
