// utflen: runes before the terminating NUL.
#include <portlib/utf.h>

#include <cstdint>
#include <cstring>

namespace {

// Runs of ASCII are counted a machine word at a time. The word reads are
// aligned, so they never cross into another page, but they may read bytes
// past the NUL inside the last word: AddressSanitizer would report those, so
// sanitizer builds count byte by byte.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kWordScan = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kWordScan = false;
#else
constexpr bool kWordScan = true;
#endif
#else
constexpr bool kWordScan = true;
#endif

using Word = std::uintptr_t;
constexpr Word kOnes = ~Word{0} / 0xFF; // 0x01 in every byte
constexpr Word kHighs = kOnes * 0x80;   // 0x80 in every byte

// True when every byte of w lies in 1..127: no NUL and nothing to decode.
// A byte of 0 borrows into its own top bit; a byte of 128 or more has it set.
[[maybe_unused]] constexpr bool plain_ascii(Word w) {
  return (((w - kOnes) | w) & kHighs) == 0;
}

} // namespace

extern "C" int utflen(const char *s) {
  int n = 0;
  for (;;) {
    if constexpr (kWordScan) {
      if ((reinterpret_cast<std::uintptr_t>(s) & (sizeof(Word) - 1)) == 0) {
        for (;;) {
          Word w;
          std::memcpy(&w, s, sizeof w);
          if (!plain_ascii(w)) break;
          s += sizeof w;
          n += static_cast<int>(sizeof w);
        }
      }
    }
    auto c = static_cast<unsigned char>(*s);
    if (c < Runeself) {
      if (c == 0) return n;
      s++;
    } else {
      Rune r;
      s += chartorune(&r, s);
    }
    n++;
  }
}
