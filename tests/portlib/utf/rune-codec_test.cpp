// UTF-8 codec: decoding table, exhaustive round trip, fullrune agreement.
#include <portlib/utf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct DecodeCase {
  const char *name;
  // A std::string carries its length, so cases with a NUL inside are built with an explicit count;
  // a plain literal would end at the first NUL.
  std::string bytes;
  Rune rune;
  int consumed;
};

// An invalid sequence yields Runeerror and consumes one byte, however many bytes looked plausible.
// The consumed count is therefore what tells a real U+FFFD (3) from an error (1).
TEST(RuneCodec, DecodesValidAndRejectsInvalidSequences) {
  const DecodeCase cases[] = {
      {"nul", std::string("\0", 1), 0, 1},
      {"ascii", "A", 'A', 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE2\x98\xBA", 0x263A, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"real U+FFFD", "\xEF\xBF\xBD", 0xFFFD, 3},
      {"lone continuation", "\x80", Runeerror, 1},
      {"overlong two", "\xC0\x80", Runeerror, 1},
      {"overlong two C1", "\xC1\xBF", Runeerror, 1},
      {"overlong three", "\xE0\x80\x80", Runeerror, 1},
      {"overlong four", "\xF0\x8F\xBF\xBF", Runeerror, 1},
      {"surrogate", "\xED\xA0\x80", Runeerror, 1},
      {"above Runemax", "\xF4\x90\x80\x80", Runeerror, 1},
      {"F5 lead", "\xF5\x80\x80\x80", Runeerror, 1},
      {"FF", "\xFF", Runeerror, 1},
      {"lead then ascii", "\xE2" "A", Runeerror, 1},
      {"three cut by NUL", std::string("\xE2\x98\0", 3), Runeerror, 1},
      {"four, bad last", "\xF0\x9F\x98" "A", Runeerror, 1},
  };
  for (const auto &c : cases) {
    // Exactly sized heap copy: under AddressSanitizer a read past the NUL faults.
    auto buf = std::make_unique<char[]>(c.bytes.size() + 1);
    std::memcpy(buf.get(), c.bytes.data(), c.bytes.size());
    buf[c.bytes.size()] = 0;
    // A value that no case expects, so a decoder that leaves the rune unset fails the check.
    Rune r = 12345;
    EXPECT_EQ(chartorune(&r, buf.get()), c.consumed) << c.name;
    EXPECT_EQ(r, c.rune) << c.name;
  }
}

TEST(RuneCodec, NeverReadsPastTheTerminatingNul) {
  // Leads of two-, three- and four-byte sequences, cut after each possible byte. The NUL cannot
  // continue a sequence, so decoding must stop there and consume just the lead.
  for (const char *lead : {"\xC3", "\xE2", "\xE2\x98", "\xF0", "\xF0\x9F", "\xF0\x9F\x98"}) {
    size_t n = std::strlen(lead);
    auto buf = std::make_unique<char[]>(n + 1);
    std::memcpy(buf.get(), lead, n + 1);
    Rune r;
    EXPECT_EQ(chartorune(&r, buf.get()), 1);
    EXPECT_EQ(r, Rune(Runeerror));
  }
}

TEST(RuneCodec, EveryRuneRoundTrips) {
  char buf[UTFmax + 1];
  // Running 0x100 past Runemax covers values too large to encode as well as the surrogates inside
  // the range.
  for (Rune r = 0; r <= Runemax + 0x100; r++) {
    bool invalid = r > Runemax || (r >= 0xD800 && r <= 0xDFFF);
    Rune want = invalid ? Rune(Runeerror) : r;
    // An invalid rune is encoded as Runeerror: 0xD800 gives the three bytes EF BF BD, which decode
    // to U+FFFD below.
    int n = runetochar(buf, &r);
    ASSERT_EQ(n, runelen(r)) << r;
    buf[n] = 0;
    Rune back;
    if (r == 0) continue; // NUL encodes as one zero byte
    ASSERT_EQ(chartorune(&back, buf), n) << r;
    ASSERT_EQ(back, want) << r;
    // Each proper prefix must ask for more bytes: for U+263A, lengths 1 and 2 answer 0 and length
    // 3 does not.
    for (int k = 1; k < n; k++) ASSERT_EQ(fullrune(buf, k), 0) << r << " " << k;
    ASSERT_NE(fullrune(buf, n), 0) << r;
  }
  // The largest 32-bit value is measured as Runeerror, 3 bytes; a signed comparison would take it
  // for a negative number.
  Rune huge = 0xFFFFFFFF;
  EXPECT_EQ(runelen(huge), 3);
}

// Full means that further bytes cannot change the result, not that the sequence is valid. E2 98
// may still become U+263A, so it is not full; E0 80 can only be overlong, so it is. F0 with n = 4
// is settled by the NUL after it.
TEST(RuneCodec, FullruneAnswersWhenTheBytesSettleTheResult) {
  struct {
    const char *bytes;
    int n;
    int full;
  } cases[] = {
      {"", 0, 0},          {"a", 1, 1},          {"\xC3", 1, 0},      {"\xC3\xA9", 2, 1},
      {"\xE2\x98", 2, 0},  {"\xE2" "A", 2, 1},   {"\xE0\x80", 2, 1},  {"\x80", 1, 1},
      {"\xF0\x9F\x98", 3, 0}, {"\xF0\x9F" "A", 3, 1}, {"\xFF\xFF\xFF\xFF", 4, 1}, {"\xF0", 4, 1},
  };
  // Both sides are reduced to zero or nonzero, as fullrune's exact nonzero value is not part of
  // what is tested.
  for (const auto &c : cases) EXPECT_EQ(fullrune(c.bytes, c.n) != 0, c.full != 0) << c.bytes << " " << c.n;
}

} // namespace
