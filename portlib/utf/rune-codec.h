// What makes a UTF-8 sequence well-formed, as chartorune reads it. The
// counting and searching helpers derive their own tables from these
// predicates at compile time, so a change of rule lands here only.
#pragma once

namespace zk::utf {

constexpr bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes that a lead byte announces: 0 for a byte that cannot start a sequence.
constexpr int lead_length(unsigned char c) {
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0; // continuation byte, or an overlong two-byte lead
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  if (c < 0xF5) return 4;
  return 0;
}

// Range of the second byte after a lead, which rules out overlong forms,
// surrogates and values above Runemax without decoding.
constexpr bool second_ok(unsigned char lead, unsigned char c) {
  switch (lead) {
  case 0xE0: return c >= 0xA0 && c <= 0xBF;
  case 0xED: return c >= 0x80 && c <= 0x9F;
  case 0xF0: return c >= 0x90 && c <= 0xBF;
  case 0xF4: return c >= 0x80 && c <= 0x8F;
  default: return is_cont(c);
  }
}

// Only continuation bytes are ever taken after the first byte of a sequence.
// Counting runes by continuation bytes and finding a rune by its bytes both
// rest on this: a byte that is not a continuation byte always starts a
// character.
static_assert([] {
  for (unsigned b = 0; b < 256; b++) {
    if (lead_length(static_cast<unsigned char>(b)) < 2) continue;
    for (unsigned c = 0; c < 256; c++)
      if (second_ok(static_cast<unsigned char>(b), static_cast<unsigned char>(c)) &&
          !is_cont(static_cast<unsigned char>(c)))
        return false;
  }
  return true;
}());

} // namespace zk::utf
