// Haystacks for checking the searches against their character-by-character
// definition: random mixtures of ASCII, well-formed runes that share lead
// bytes, U+FFFD and ill-formed pieces, and the lines of Markus Kuhn's UTF-8
// decoder stress file, read where it lies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test {

// Pieces that meet each other at every boundary: runes whose encodings
// share their first bytes (E2 98 ..), ones that end in what another starts
// with, and the ill-formed kinds chartorune answers Runeerror to.
inline const std::vector<std::string_view> &search_pieces() {
  using namespace std::literals;
  static const std::vector<std::string_view> pieces = {
      "a"sv,
      "b"sv,
      " "sv,
      "\x7F"sv,
      "\xC3\xA9"sv,         // U+00E9
      "\xC2\xA9"sv,         // U+00A9
      "\xC2\x80"sv,         // U+0080, the smallest two-byte rune
      "\xE2\x98\xBA"sv,     // U+263A
      "\xE2\x98\x83"sv,     // U+2603: same first two bytes
      "\xE2\x82\xAC"sv,     // U+20AC
      "\xEF\xBF\xBD"sv,     // a real U+FFFD
      "\xF0\x9F\x98\x80"sv, // U+1F600
      "\xF4\x8F\xBF\xBF"sv, // Runemax
      "\x80"sv,             // stray continuation bytes
      "\xA9"sv,
      "\xBF"sv,
      "\xE2\x98"sv,         // cut three-byte sequence
      "\xF0\x9F\x98"sv,     // cut four-byte sequence
      "\xC0\x80"sv,         // overlong NUL
      "\xE0\x80\xAF"sv,     // overlong slash
      "\xED\xA0\x80"sv,     // surrogate
      "\xF4\x90\x80\x80"sv, // past Runemax
      "\xF5"sv,             // bytes that start no sequence
      "\xFF"sv,
      "\xC3"sv,             // leads cut short
      "\xEF\xBF"sv,
  };
  return pieces;
}

// count random texts of up to 24 pieces, the same on every run.
inline std::vector<std::string> random_search_texts(int count) {
  std::mt19937 rng(20261216);
  const auto &pieces = search_pieces();
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  std::vector<std::string> texts;
  for (int i = 0; i < count; i++) {
    std::string t;
    for (int n = length(rng); n > 0; n--) t += pieces[pick(rng)];
    texts.push_back(t);
  }
  return texts;
}

inline std::string stress_file_path() {
  const char *dir = std::getenv("ZK_CONFORMANCE_DIR");
  return std::string(dir != nullptr && *dir ? dir : "/work/shared/conformance") + "/UTF-8-test.txt";
}

// The stress file's lines without their newlines (empty if the file is not
// there), and the whole file as the last text.
inline std::vector<std::string> stress_file_texts() {
  std::ifstream in(stress_file_path(), std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> texts;
  if (all.empty()) return texts;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t nl = all.find('\n', at);
    if (nl == std::string::npos) nl = all.size();
    texts.push_back(all.substr(at, nl - at));
    at = nl + 1;
  }
  // A NUL would end the whole file early as one string: leave it out.
  std::erase(all, '\0');
  texts.push_back(all);
  return texts;
}

} // namespace zk::test
