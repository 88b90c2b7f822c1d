// utflen: runes before the terminating NUL.
#include <portlib/utf.h>

#include "rune-codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using zk::utf::is_cont;
using zk::utf::lead_length;
using zk::utf::second_ok;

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

// Text past the first non-ASCII byte is validated without a branch per
// byte: in well-formed UTF-8 every byte that is not a continuation byte
// starts one rune, so the count is the bytes minus the continuation bytes,
// and only text with an ill-formed sequence needs decoding rune by rune.
// Validation accepts exactly what chartorune decodes as one rune (no overlong
// forms, surrogates or values past Runemax): 16 bytes at a time with SSE2 on
// x86-64, and by the automaton below for the rest. Both take their rules
// from the codec's predicates.

// Leads whose second byte is narrower than a continuation byte, with the
// range they allow.
struct SecondRange {
  unsigned char lead, lo, hi;
};

struct NarrowLeads {
  SecondRange at[256];
  int count;
};

constexpr NarrowLeads find_narrow_leads() {
  NarrowLeads t{};
  for (unsigned b = 0; b < 256; b++) {
    if (lead_length(b) < 2) continue;
    unsigned lo = 256, hi = 0;
    bool narrow = false;
    for (unsigned c = 0; c < 256; c++) {
      narrow |= second_ok(b, c) != is_cont(c);
      if (second_ok(b, c)) lo = std::min(lo, c), hi = std::max(hi, c);
    }
    if (narrow)
      t.at[t.count++] = {static_cast<unsigned char>(b), static_cast<unsigned char>(lo),
                         static_cast<unsigned char>(hi)};
  }
  return t;
}

constexpr NarrowLeads kNarrow = find_narrow_leads();
constexpr int kNarrowLeads = kNarrow.count;

// The checks below need each allowed range to be one run with no gap.
static_assert([] {
  for (int i = 0; i < kNarrowLeads; i++)
    for (unsigned c = kNarrow.at[i].lo; c <= kNarrow.at[i].hi; c++)
      if (!second_ok(kNarrow.at[i].lead, static_cast<unsigned char>(c))) return false;
  return true;
}());

// A state is a bit offset into a 64-bit row; row[b] holds, at each state's
// offset, the offset of the state that byte b leads to. One shift is one step.
enum : unsigned {
  kError = 0, // absorbing: its field is 0 in every row
  kAccept = 6,
  kNeed1 = 12, // one continuation byte to go
  kNeed2 = 18,
  kNeed3 = 24,
  kAfterNarrow = 30, // one state per narrow lead: its second byte comes next
};
static_assert(kAfterNarrow + 6 * kNarrowLeads <= 64, "every state must fit a row");

constexpr unsigned need(int bytes) {
  return bytes == 0 ? kAccept : bytes == 1 ? kNeed1 : bytes == 2 ? kNeed2 : kNeed3;
}

// The state after a lead byte that announces two or more bytes.
constexpr unsigned after_lead(unsigned char b) {
  for (int i = 0; i < kNarrowLeads; i++)
    if (kNarrow.at[i].lead == b) return kAfterNarrow + 6 * i;
  return need(lead_length(b) - 1);
}

constexpr std::uint64_t edge(unsigned from, unsigned to) {
  return std::uint64_t{to} << from;
}

constexpr std::uint64_t row_for(unsigned char b) {
  std::uint64_t r = 0;
  int n = lead_length(b);
  if (n == 1) r |= edge(kAccept, kAccept);
  if (n >= 2) r |= edge(kAccept, after_lead(b));
  if (is_cont(b)) r |= edge(kNeed1, kAccept) | edge(kNeed2, kNeed1) | edge(kNeed3, kNeed2);
  for (int i = 0; i < kNarrowLeads; i++)
    if (second_ok(kNarrow.at[i].lead, b))
      r |= edge(kAfterNarrow + 6 * i, need(lead_length(kNarrow.at[i].lead) - 2));
  return r;
}

struct Automaton {
  std::uint64_t row[256];
};

constexpr Automaton make_automaton() {
  Automaton a{};
  for (unsigned b = 0; b < 256; b++) a.row[b] = row_for(static_cast<unsigned char>(b));
  return a;
}

constexpr Automaton kUtf8 = make_automaton();

// One step; only the low six bits of a state are meaningful, so the mask
// folds into the shift instruction and a step costs one shift.
inline std::uint64_t step(std::uint64_t state, unsigned char b) {
  return kUtf8.row[b] >> (state & 63);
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

// Start of the rune holding the byte at q, looking back at most three bytes.
inline const unsigned char *rune_start(const unsigned char *lo, const unsigned char *q) {
  if (q < lo) q = lo;
  for (int k = 0; k < 3 && q > lo && is_cont(*q); k++) q--;
  return q;
}

// True when the len bytes at p are well-formed UTF-8 throughout. The text is
// cut in four at rune boundaries and the quarters run through four automata
// side by side, so that independent chains of shifts share the processor.
// (A cut inside an ill-formed run only makes a quarter fail, which sends the
// whole text to the exact count anyway.)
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

#if defined(__x86_64__) && defined(__SSE2__)
// Where the leads of each length lie, for checks by range.
constexpr unsigned first_lead(int length) {
  unsigned b = 0xC0;
  while (b < 256 && lead_length(static_cast<unsigned char>(b)) < length) b++;
  return b;
}
constexpr unsigned kLead2 = first_lead(2), kLead3 = first_lead(3), kLead4 = first_lead(4);
constexpr unsigned kLastLead = [] {
  unsigned b = 0xFF;
  while (lead_length(static_cast<unsigned char>(b)) < 2) b--;
  return b;
}();

// The vector checks rely on this shape: continuation bytes are 80..BF, no
// byte below C0 starts a sequence of two or more, the leads of two, three and
// four bytes follow each other without a gap, and each narrow second byte is
// cut on one side only.
static_assert([] {
  for (unsigned b = 0; b < 256; b++) {
    auto c = static_cast<unsigned char>(b);
    int want = b < 0x80 ? 1 : b < kLead2 || b > kLastLead ? 0 : b < kLead3 ? 2 : b < kLead4 ? 3 : 4;
    if (lead_length(c) != want || is_cont(c) != (b >= 0x80 && b <= 0xBF)) return false;
  }
  for (int i = 0; i < kNarrowLeads; i++)
    if (kNarrow.at[i].lo != 0x80 && kNarrow.at[i].hi != 0xBF) return false;
  return kLead2 >= 0xC0 && kLead3 > kLead2 && kLead4 > kLead3 && kLastLead >= kLead4;
}());

// Byte comparisons as unsigned: u is a block with 0x80 flipped in every byte,
// which maps 0x00..0xFF onto -128..127 in order.
inline __m128i at_least(__m128i u, unsigned t) {
  return _mm_cmpgt_epi8(u, _mm_set1_epi8(static_cast<char>(t - 0x81)));
}
inline __m128i less_than(__m128i u, unsigned t) {
  return _mm_cmplt_epi8(u, _mm_set1_epi8(static_cast<char>(t - 0x80)));
}
inline __m128i equal_to(__m128i v, unsigned t) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(t)));
}

// Bytes of v in lo..hi-1: v - lo, seen as signed with 0x80 flipped, is below
// the width of the range exactly then.
inline __m128i in_range(__m128i v, unsigned lo, unsigned hi) {
  return _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo + 0x80))),
                        _mm_set1_epi8(static_cast<char>(hi - lo - 0x80)));
}

// Bytes out of range after narrow lead I (prev1 holds the byte before each).
template <int I> inline __m128i narrow_error(__m128i prev1, __m128i u) {
  constexpr SecondRange r = kNarrow.at[I];
  // A byte outside 80..BF is caught as a missing continuation byte already.
  if constexpr (r.lo > 0x80)
    return _mm_and_si128(equal_to(prev1, r.lead), less_than(u, r.lo));
  else
    return _mm_and_si128(equal_to(prev1, r.lead), at_least(u, r.hi + 1));
}

template <int... I> inline __m128i narrow_errors(__m128i prev1, __m128i u, std::integer_sequence<int, I...>) {
  return (_mm_setzero_si128() | ... | narrow_error<I>(prev1, u));
}

// Sixteen bytes at a time with SSE2 (always there on x86-64). A byte must be
// a continuation byte exactly when one of the three before it is a lead
// whose sequence reaches it; leads that chartorune refuses and second bytes
// out of range after the narrow leads are errors too.
// Runes of the n bytes at p (n a multiple of 16, no sequence running past
// them) when they are well-formed; -1 otherwise.
long long runes_sse2(const unsigned char *p, std::size_t n) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i prev = _mm_setzero_si128(); // what comes before the text counts as ASCII
  __m128i err = _mm_setzero_si128();
  __m128i conts = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += 16) {
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    __m128i prev1 = _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(prev, 15));
    __m128i prev2 = _mm_or_si128(_mm_slli_si128(cur, 2), _mm_srli_si128(prev, 14));
    __m128i prev3 = _mm_or_si128(_mm_slli_si128(cur, 3), _mm_srli_si128(prev, 13));
    __m128i u = _mm_xor_si128(cur, bias);
    __m128i cont = _mm_cmplt_epi8(cur, _mm_set1_epi8(static_cast<char>(0xC0))); // 80..BF: -128..-65
    __m128i expected = _mm_or_si128(at_least(_mm_xor_si128(prev1, bias), kLead2),
                                    _mm_or_si128(at_least(_mm_xor_si128(prev2, bias), kLead3),
                                                 at_least(_mm_xor_si128(prev3, bias), kLead4)));
    err = _mm_or_si128(err, _mm_xor_si128(cont, expected));
    // Refused leads: C0 up to the first real lead, and past the last one.
    if constexpr (kLead2 > 0xC0) err = _mm_or_si128(err, in_range(cur, 0xC0, kLead2));
    if constexpr (kLastLead < 0xFF) err = _mm_or_si128(err, at_least(u, kLastLead + 1));
    err = _mm_or_si128(err, narrow_errors(prev1, u, std::make_integer_sequence<int, kNarrowLeads>{}));
    conts = _mm_add_epi64(conts, _mm_sad_epu8(_mm_and_si128(cont, _mm_set1_epi8(1)), _mm_setzero_si128()));
    prev = cur;
  }
  if (_mm_movemask_epi8(err) != 0) return -1;
  // No sequence may run past the end.
  if (n > 0 && (p[n - 1] >= kLead2 || (n > 1 && p[n - 2] >= kLead3) || (n > 2 && p[n - 3] >= kLead4)))
    return -1;
  auto total = static_cast<std::size_t>(_mm_cvtsi128_si64(conts)) +
               static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(conts, conts)));
  return static_cast<long long>(n - total);
}

// Runes in the len bytes at p when they are well-formed; -1 otherwise. The
// blocks of 16 end where a rune starts; the rest goes through the automata.
long long well_formed_runes(const unsigned char *p, std::size_t len) {
  std::size_t n = len & ~std::size_t{15};
  while (n > 0 && n < len && is_cont(p[n])) n -= 16;
  long long head = runes_sse2(p, n);
  if (head < 0 || !well_formed_any(p + n, len - n)) return -1;
  return head + static_cast<long long>(len - n - continuation_bytes(p + n, p + len));
}
#else
long long well_formed_runes(const unsigned char *p, std::size_t len) {
  if (!well_formed_any(p, len)) return -1;
  return static_cast<long long>(len - continuation_bytes(p, p + len));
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
  long long runes = well_formed_runes(p, len);
  if (runes >= 0) return static_cast<int>(n + runes);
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
