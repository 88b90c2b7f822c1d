// utfutf: substring search at character boundaries, including needles that
// start with a real U+FFFD next to invalid bytes.
#include <portlib/utf.h>

#include "exact-string.h"
#include "search-texts.h"
#include "utf-reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace std::literals;

constexpr long kMissing = -1;

struct Case {
  const char *name;
  std::string_view haystack;
  std::string_view needle;
  long at;
};

TEST(SubstringFind, FindsTheFirstMatch) {
  const Case cases[] = {
      {"empty needle", "abc"sv, ""sv, 0},
      {"empty both", ""sv, ""sv, 0},
      {"ascii", "abcabc"sv, "ca"sv, 2},
      {"ascii missing", "abc"sv, "abd"sv, kMissing},
      {"ascii then rune", "x\xE2\x98\xBAy"sv, "x\xE2\x98\xBA"sv, 0},
      {"smiley",
       "a\xE2\x98\xBA"
       "b\xE2\x98\xBA"
       "c"sv,
       "\xE2\x98\xBA"
       "c"sv,
       5},
      {"smiley missing",
       "a\xE2\x98\xBA"
       "b"sv,
       "\xE2\x98\xBA"
       "c"sv,
       kMissing},
      {"needle longer than rest", "a\xE2\x98\xBA"sv, "\xE2\x98\xBA\xE2\x98\xBA"sv, kMissing},
      // A9 is the last byte of U+2629 here, not the start of U+00A9.
      {"only at boundaries",
       "\xE2\x98\xA9"
       "x\xC2\xA9"
       "x"sv,
       "\xC2\xA9"
       "x"sv,
       4},
      {"invalid lead in needle",
       "ab\x80"
       "c"sv,
       "\x80"
       "c"sv,
       2},
  };
  for (const auto &c : cases) {
    auto h = zk::test::exact_string(c.haystack);
    auto n = zk::test::exact_string(c.needle);
    const char *got = utfutf(h.get(), n.get());
    EXPECT_EQ(got == nullptr ? kMissing : got - h.get(), c.at) << c.name;
  }
}

// A needle beginning with a real U+FFFD (3 bytes) is looked for with utfrune,
// which also stops at every single invalid byte. Stepping 3 bytes from such a
// place would skip a match that starts right after it, or jump over the
// haystack's NUL (AddressSanitizer catches the read on the exact buffers).
TEST(SubstringFind, StepsOverWhatWasFoundNotOverTheNeedlesFirstRune) {
  const Case cases[] = {
      {"match right after an invalid byte",
       "\x80\xEF\xBF\xBD"
       "z"sv,
       "\xEF\xBF\xBD"
       "z"sv,
       1},
      {"match after two invalid bytes", "\x80\x81\xEF\xBF\xBD"sv, "\xEF\xBF\xBD"sv, 2},
      {"invalid byte just before the NUL", "abc\x80"sv,
       "\xEF\xBF\xBD"
       "z"sv,
       kMissing},
      {"cut sequence at the end", "a\xE2\x98"sv,
       "\xEF\xBF\xBD"
       "q"sv,
       kMissing},
      {"real U+FFFD, wrong tail",
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD"
       "b"sv,
       "\xEF\xBF\xBD"
       "b"sv,
       4},
  };
  for (const auto &c : cases) {
    auto h = zk::test::exact_string(c.haystack);
    auto n = zk::test::exact_string(c.needle);
    const char *got = utfutf(h.get(), n.get());
    EXPECT_EQ(got == nullptr ? kMissing : got - h.get(), c.at) << c.name;
  }
}

void expect_as_the_walk(const std::string &text, const std::string &needle) {
  auto h = zk::test::exact_string(text);
  auto n = zk::test::exact_string(needle);
  auto want = zk::fuzz::ref_utfutf(reinterpret_cast<const unsigned char *>(h.get()),
                                   reinterpret_cast<const unsigned char *>(n.get()));
  ASSERT_EQ(utfutf(h.get(), n.get()), reinterpret_cast<const char *>(want))
      << testing::PrintToString(text) << " needle " << testing::PrintToString(needle);
}

// Needles cut from the text at every byte, so that they also start inside a
// character or in the middle of an ill-formed run, and needles made of
// pieces that may not occur at all.
TEST(SubstringFind, AgreesWithTheCharacterWalk) {
  std::mt19937 rng(15);
  const auto &pieces = zk::test::search_pieces();
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (const std::string &t : zk::test::random_search_texts(1500)) {
    for (std::size_t at = 0; at < t.size(); at++)
      for (std::size_t len = 1; len <= 8 && at + len <= t.size(); len++)
        expect_as_the_walk(t, t.substr(at, len));
    std::string made(pieces[pick(rng)]);
    expect_as_the_walk(t, made);
    made += pieces[pick(rng)];
    expect_as_the_walk(t, made);
  }
}

TEST(SubstringFind, AgreesWithTheCharacterWalkOnTheDecoderStressFile) {
  auto texts = zk::test::stress_file_texts();
  if (texts.empty()) GTEST_SKIP() << "no " << zk::test::stress_file_path();
  std::string whole = std::move(texts.back());
  texts.pop_back();
  for (const std::string &t : texts)
    for (std::size_t at = 0; at < t.size(); at++)
      for (std::size_t len = 1; len <= 6 && at + len <= t.size(); len++)
        expect_as_the_walk(t, t.substr(at, len));
  // Across the whole file: the needles of a few lines, which may first occur
  // in an earlier one.
  for (std::size_t at = 0; at + 8 <= whole.size(); at += 97)
    for (std::size_t len : {1, 2, 3, 5, 8}) expect_as_the_walk(whole, whole.substr(at, len));
}

} // namespace
