// utflen: runes before the terminating NUL.
#include <portlib/utf.h>

#include <algorithm>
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

// Text past the first non-ASCII byte is checked by a validating automaton
// with no branch per byte: in well-formed UTF-8 every byte that is not a
// continuation byte starts one rune, so the count is the bytes minus the
// continuation bytes, and only text with an ill-formed sequence needs
// decoding rune by rune. The automaton accepts exactly what chartorune
// decodes as one rune (no overlong forms, surrogates or values past Runemax).
//
// A state is a bit offset into a 64-bit row; row[b] holds, at each state's
// offset, the offset of the state that byte b leads to. One shift is one step.
enum : unsigned {
  kError = 0, // absorbing: its field is 0 in every row
  kAccept = 6,
  kNeed1 = 12, // one continuation byte to go
  kNeed2 = 18,
  kNeed3 = 24,
  kAfterE0 = 30, // second byte A0..BF, then one more
  kAfterED = 36, // second byte 80..9F (no surrogates), then one more
  kAfterF0 = 42, // second byte 90..BF, then two more
  kAfterF4 = 48, // second byte 80..8F (nothing past Runemax), then two more
};

constexpr std::uint64_t edge(unsigned from, unsigned to) {
  return std::uint64_t{to} << from;
}

constexpr std::uint64_t row_for(unsigned b) {
  if (b < 0x80) return edge(kAccept, kAccept);
  if (b < 0xC0) {
    std::uint64_t r = edge(kNeed1, kAccept) | edge(kNeed2, kNeed1) | edge(kNeed3, kNeed2);
    if (b < 0x90) return r | edge(kAfterED, kNeed1) | edge(kAfterF4, kNeed2);
    if (b < 0xA0) return r | edge(kAfterED, kNeed1) | edge(kAfterF0, kNeed2);
    return r | edge(kAfterE0, kNeed1) | edge(kAfterF0, kNeed2);
  }
  if (b < 0xC2) return 0; // overlong two-byte leads
  if (b < 0xE0) return edge(kAccept, kNeed1);
  if (b == 0xE0) return edge(kAccept, kAfterE0);
  if (b == 0xED) return edge(kAccept, kAfterED);
  if (b < 0xF0) return edge(kAccept, kNeed2);
  if (b == 0xF0) return edge(kAccept, kAfterF0);
  if (b < 0xF4) return edge(kAccept, kNeed3);
  if (b == 0xF4) return edge(kAccept, kAfterF4);
  return 0;
}

struct Automaton {
  std::uint64_t row[256];
};

constexpr Automaton make_automaton() {
  Automaton a{};
  for (unsigned b = 0; b < 256; b++) a.row[b] = row_for(b);
  return a;
}

constexpr Automaton kUtf8 = make_automaton();

// One step; only the low six bits of a state are meaningful, so the mask
// folds into the shift instruction and a step costs one shift.
inline std::uint64_t step(std::uint64_t state, unsigned char b) {
  return kUtf8.row[b] >> (state & 63);
}

constexpr bool is_cont(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Continuation bytes in [p, e), a word at a time: a byte is one when its top
// bit is set and the bit below is clear.
std::size_t continuation_bytes(const unsigned char *p, const unsigned char *e) {
  std::size_t n = 0;
  for (; e - p >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t)); p += sizeof(std::uint64_t)) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // One bit per continuation byte, moved to the bottom of its byte; the
    // multiplication sums the eight bytes into the top one.
    std::uint64_t c = (w & ~(w << 1) & 0x8080808080808080u) >> 7;
    n += static_cast<std::size_t>((c * 0x0101010101010101u) >> 56);
  }
  for (; p < e; p++) n += is_cont(*p);
  return n;
}

// True when the len bytes at p are well-formed UTF-8 throughout. The text is
// cut in four at rune boundaries and the quarters run through four automata
// side by side, so that independent chains of shifts share the processor.
// (A cut inside an ill-formed run only makes a quarter fail, which sends the
// whole text to the exact count anyway.)

// Start of the rune holding the byte at q, looking back at most three bytes.
inline const unsigned char *rune_start(const unsigned char *lo, const unsigned char *q) {
  if (q < lo) q = lo;
  for (int k = 0; k < 3 && q > lo && is_cont(*q); k++) q--;
  return q;
}

[[gnu::always_inline]] inline bool well_formed(const unsigned char *p, std::size_t len) {
  const unsigned char *e = p + len;
  const unsigned char *c1 = rune_start(p, p + len / 4);
  const unsigned char *c2 = rune_start(c1, p + len / 2);
  const unsigned char *c3 = rune_start(c2, p + len / 2 + len / 4);
  std::size_t n0 = c1 - p, n1 = c2 - c1, n2 = c3 - c2, n3 = e - c3;
  std::size_t common = std::min(std::min(n0, n1), std::min(n2, n3));
  std::uint64_t s0 = kAccept, s1 = kAccept, s2 = kAccept, s3 = kAccept;
  for (std::size_t i = 0; i < common; i++) {
    s0 = step(s0, p[i]);
    s1 = step(s1, c1[i]);
    s2 = step(s2, c2[i]);
    s3 = step(s3, c3[i]);
  }
  for (std::size_t i = common; i < n0; i++) s0 = step(s0, p[i]);
  for (std::size_t i = common; i < n1; i++) s1 = step(s1, c1[i]);
  for (std::size_t i = common; i < n2; i++) s2 = step(s2, c2[i]);
  for (std::size_t i = common; i < n3; i++) s3 = step(s3, c3[i]);
  return ((s0 & 63) == kAccept) & ((s1 & 63) == kAccept) & ((s2 & 63) == kAccept) & ((s3 & 63) == kAccept);
}

#if defined(__x86_64__) || defined(__i386__)
// Without BMI2 a shift by a register costs three operations on x86; with it,
// one. Chosen at run time, so that the library runs on any x86.
[[gnu::target("bmi2")]] bool well_formed_bmi2(const unsigned char *p, std::size_t len) {
  return well_formed(p, len);
}

bool well_formed_any(const unsigned char *p, std::size_t len) {
  if (__builtin_cpu_supports("bmi2")) return well_formed_bmi2(p, len);
  return well_formed(p, len);
}
#else
bool well_formed_any(const unsigned char *p, std::size_t len) {
  return well_formed(p, len);
}
#endif

} // namespace

extern "C" int utflen(const char *s) {
  int n = 0;
  if constexpr (kWordScan) {
    while ((reinterpret_cast<std::uintptr_t>(s) & (sizeof(Word) - 1)) != 0) {
      auto c = static_cast<unsigned char>(*s);
      if (c == 0) return n;
      if (c >= Runeself) break;
      s++;
      n++;
    }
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
  auto p = reinterpret_cast<const unsigned char *>(s);
  std::size_t len = std::strlen(s);
  if (well_formed_any(p, len)) return static_cast<int>(n + (len - continuation_bytes(p, p + len)));
  // Ill-formed somewhere: rune by rune, as chartorune reads them.
  for (;;) {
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
