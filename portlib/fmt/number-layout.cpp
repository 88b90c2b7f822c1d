// Number layout shared by the integer and float verbs: sign and prefix,
// zero padding, digit grouping, fraction and exponent, blanks to the width.
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <cstdint>
#include <type_traits>

namespace zk::fmt::detail {
namespace {

// Bits set in v, without the library call that a target lacking a
// population-count instruction makes of the builtin.
constexpr int popcount64(std::uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

// Where separators go among the integer digits; position p counts from the
// least significant digit (0), and sep(p) means a separator between digit p
// and digit p - 1. For the first positions that can be needed (at most
// kExplicit) the answers are bits: locale grouping asks needsep (__needsep)
// digit by digit while the group sizes change, and from the last size on,
// which repeats, the bits are set a group at a time. Past kExplicit the
// group size then in effect repeats, so any count is answered in O(1).
class Grouper {
public:
  Grouper(const Fmt *f, Grouping g, long long limit) {
    if (g == Grouping::Fours) {
      tail_first_ = 4;
      period_ = 4;
      return;
    }
    if (g != Grouping::Locale) return;
    char *cursor = f->grouping ? f->grouping : const_cast<char *>(kDefaultGrouping);
    int ndig = 0;
    explicit_ = static_cast<int>(limit < kExplicit ? limit : kExplicit);
    int p = 0;
    for (; p < explicit_ && cursor[0] != 0 && cursor[1] != 0; p++)
      if (needsep(&ndig, &cursor)) set(p);
    unsigned size = static_cast<unsigned char>(*cursor);
    if (size == 0 || size == 127 || size == 255) return;
    long long next = p + static_cast<long long>(size) - ndig;
    for (; next < explicit_; next += size) set(next);
    tail_first_ = next;
    period_ = size;
  }

  bool sep(long long p) const {
    if (p < explicit_) return bits_[p / 64] >> (p % 64) & 1;
    return tail_first_ >= 0 && p >= tail_first_ && (p - tail_first_) % period_ == 0;
  }

  // Separators among n digits.
  long long count(long long n) const {
    long long c = 0;
    long long e = n < explicit_ ? n : explicit_;
    for (int w = 0; w * 64 < e; w++) {
      std::uint64_t b = bits_[w];
      if (e - w * 64 < 64) b &= (std::uint64_t{1} << (e - w * 64)) - 1;
      c += popcount64(b);
    }
    if (tail_first_ >= 0 && n - 1 >= tail_first_) c += (n - 1 - tail_first_) / period_ + 1;
    return c;
  }

private:
  void set(long long p) { bits_[p / 64] |= std::uint64_t{1} << (p % 64); }

  static constexpr int kExplicit = 512;
  std::uint64_t bits_[kExplicit / 64] = {};
  int explicit_ = 0;
  long long tail_first_ = -1;
  long long period_ = 1;
};

// Writes everything after the integer digits: point, fraction, zeros and
// exponent.
template <class Unit> bool emit_tail(Writer<Unit> &w, const NumberParts &np, std::size_t npoint) {
  if (!w.put_utf8(np.point, npoint)) return false;
  if (!w.put_ascii(np.frac, np.nfrac)) return false;
  if (!w.fill('0', static_cast<std::size_t>(np.frac_zeros))) return false;
  return w.put_ascii(np.exp, np.nexp);
}

// text_runes of a text other than one ASCII character.
[[gnu::noinline]] long long text_runes_counted(const char *s, std::size_t *bytes) {
  return utf8_prefix(s, -1, bytes);
}

// Runes of a NUL-terminated UTF-8 text (a decimal point or a separator),
// and in *bytes its bytes: one ASCII character, the common case, inline in
// every number's layout (a call for it cost more than the test).
[[gnu::always_inline]] inline long long text_runes(const char *s, std::size_t *bytes) {
  if (static_cast<unsigned char>(s[0]) < Runeself && s[0] != 0 && s[1] == 0) {
    *bytes = 1;
    return 1;
  }
  return text_runes_counted(s, bytes);
}

// Without grouping every column is a digit, so zero padding simply fills the
// width: the common case, laid out without the grouper.
template <class Unit>
[[gnu::always_inline]] inline int emit_plain(Writer<Unit> &w, const NumberParts &np, long long tail,
                                              std::size_t npoint) {
  Fmt *f = w.record();
  bool left = f->flags & FmtLeft;
  long long width = (f->flags & FmtWidth) ? f->width : 0;
  long long n = np.min_digits;
  long long total = np.prefix_len + n + tail;
  if (np.zero_pad && !left && width > total) {
    n += width - total;
    total = width;
  }
  auto zeros = static_cast<std::size_t>(n - np.ndigits);
  auto bytes = static_cast<std::size_t>(np.prefix_len + n + np.nfrac + np.frac_zeros + np.nexp) + npoint;
  auto store = [&](char *t) ZK_FMT_INLINE {
    auto copy = [&t](const char *from, std::size_t k) {
      if (k == 0) return; // most numbers leave most pieces empty
      copy_bytes(t, from, k);
      t += k;
    };
    auto repeat = [&t](char c, std::size_t k) {
      if (k == 0) return;
      fill_bytes(t, c, k);
      t += k;
    };
    copy(np.prefix, static_cast<std::size_t>(np.prefix_len));
    repeat('0', zeros);
    copy(np.digits, static_cast<std::size_t>(np.ndigits));
    copy(np.point, npoint);
    copy(np.frac, static_cast<std::size_t>(np.nfrac));
    repeat('0', static_cast<std::size_t>(np.frac_zeros));
    copy(np.exp, static_cast<std::size_t>(np.nexp));
  };
  auto body = [&]() ZK_FMT_INLINE {
    return w.put_ascii(np.prefix, np.prefix_len) && w.fill('0', zeros) &&
           w.put_ascii(np.digits, np.ndigits) && emit_tail(w, np, npoint);
  };
  return w.field(total, bytes, store, body) ? kOk : kFailed;
}

// Grouped digits: separators between them, zero padding that never begins
// with one.
template <class Unit>
[[gnu::noinline]] int emit_grouped(Writer<Unit> &w, const NumberParts &np, long long tail, std::size_t npoint,
                                   const char *sepstr, std::size_t nsep, long long seplen) {
  Fmt *f = w.record();
  bool left = f->flags & FmtLeft;
  long long width = (f->flags & FmtWidth) ? f->width : 0;
  long long limit = np.min_digits;
  if (np.zero_pad && width > limit) limit = width;
  Grouper g(f, np.grouping, limit);
  auto span = [&](long long n) { return n + g.count(n) * seplen; };

  long long n = np.min_digits;
  long long blanks = 0;
  if (np.zero_pad && !left && width > np.prefix_len + span(n) + tail) {
    // The most digits whose span fits the columns left; a column that only
    // a separator could fill stays blank.
    long long avail = width - np.prefix_len - tail;
    long long lo = n, hi = avail;
    while (lo < hi) {
      long long mid = lo + (hi - lo + 1) / 2;
      if (span(mid) <= avail)
        lo = mid;
      else
        hi = mid - 1;
    }
    n = lo;
    blanks = avail - span(n);
  }

  auto digits = [&] {
    if (!w.fill(' ', static_cast<std::size_t>(blanks))) return false;
    if (!w.put_ascii(np.prefix, np.prefix_len)) return false;
    char local[256];
    if (static_cast<unsigned long long>(n + g.count(n) * static_cast<long long>(nsep)) <= sizeof local) {
      // Most numbers: digits and separators built here and written in one
      // piece. A separator is always followed by a digit, so even an
      // ill-formed one decodes as it would on its own.
      char *t = local;
      for (long long p = n - 1; p >= 0; p--) {
        *t++ = p >= np.ndigits ? '0' : np.digits[np.ndigits - 1 - p];
        if (p > 0 && g.sep(p)) {
          copy_bytes(t, sepstr, nsep);
          t += nsep;
        }
      }
      if (!w.put_utf8(local, static_cast<std::size_t>(t - local))) return false;
    } else {
      for (long long p = n - 1; p >= 0; p--) {
        char c = p >= np.ndigits ? '0' : np.digits[np.ndigits - 1 - p];
        if (!w.put(static_cast<Unit>(c))) return false;
        if (p > 0 && g.sep(p) && !w.put_utf8(sepstr, nsep)) return false;
      }
    }
    return tail == 0 || emit_tail(w, np, npoint); // integers have no tail
  };
  return w.field(blanks + np.prefix_len + span(n) + tail, digits) ? kOk : kFailed;
}

// A number laid out by np with the record's width and flags.
template <class Unit> [[gnu::always_inline]] inline int emit(Writer<Unit> &w, const NumberParts &np) {
  Fmt *f = w.record();
  long long tail = np.nfrac + static_cast<long long>(np.frac_zeros) + np.nexp;
  std::size_t npoint = 0;
  if (np.point) tail += text_runes(np.point, &npoint);
  const char *sepstr = "";
  std::size_t nsep = 0;
  long long seplen = 0;
  if (np.grouping != Grouping::None) {
    sepstr = f->thousands ? f->thousands : kDefaultThousands;
    seplen = text_runes(sepstr, &nsep);
  }
  if (seplen == 0) return emit_plain(w, np, tail, npoint);
  return emit_grouped(w, np, tail, npoint, sepstr, nsep, seplen);
}

} // namespace

template <class Unit> int emit_number(Writer<Unit> &w, const NumberParts &parts) {
  return emit(w, parts);
}

template int emit_number(Writer<char> &, const NumberParts &);
template int emit_number(Writer<Rune> &, const NumberParts &);

int emit_number(Fmt *f, const NumberParts &parts) {
  if (f->runes) {
    Writer<Rune> w(f);
    return emit(w, parts);
  }
  Writer<char> w(f);
  return emit(w, parts);
}

} // namespace zk::fmt::detail
