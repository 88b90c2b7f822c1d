// The writer: puts units into a Fmt sink under the writer protocol.
//
// Every piece of code that writes into a record goes through Writer<Unit>,
// with Unit = char for byte sinks (runes == 0) and Unit = Rune for rune sinks.
// A writer takes a private cursor from f->to, stores units while they fit the
// window (fast path) and asks __fmtflush for room when they do not (slow
// path). Rules for users:
//   - Only one writer per record is live at a time, and the record must be
//     brought up to date (sync(), or the writer's destruction) before anything
//     else writes through it: a verb dispatch, fmtrune, a nested dofmt.
//   - Every put returns false when the sink cannot make room; the caller then
//     stops and fails with -1. The record is consistent at that point (to and
//     nfmt are where the failed flush request left them).
//   - In a byte sink a UTF-8 sequence is stored whole or not at all, so a sink
//     that cannot grow (a bounded buffer) never ends in half a character.
// Its members that the drivers' loops call are forced inline, never left to
// the compiler's choice: a writer whose address reaches an out-of-line call
// is kept in memory rather than in registers, and every store through its
// cursor then waits on a load from the stack (a quarter more time for a
// short "%s"). At -O2 the compiler inlines less than at -O3 and left
// put_utf8 out of line, which put every driver's cursor on the stack. Slow
// paths that do not fit inline write through the record (through()).
#ifndef ZK_PORTLIB_FMT_FMT_WRITER_H
#define ZK_PORTLIB_FMT_FMT_WRITER_H

#include <portlib/fmt.h>
#include <portlib/utf.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// On the lambdas that the common conversions hand to the writer: a body
// left out of line needs its captures in memory, and building them costs
// more than a short conversion.
#define ZK_FMT_INLINE __attribute__((always_inline))

// The same on the writer's members and the small helpers of the fast paths.
#define ZK_FMT_ALWAYS_INLINE [[gnu::always_inline]] inline

namespace zk::fmt::detail {

// A record's count that has passed what an int holds: it stays there, and
// the formatting call fails instead of returning a wrapped count.
constexpr int kCountOverflow = INT_MAX;

// Adds k units to the record's count; false, and the count at
// kCountOverflow, when the sum would reach it.
ZK_FMT_ALWAYS_INLINE bool add_count(Fmt *f, std::ptrdiff_t k) {
  long long n = static_cast<long long>(f->nfmt) + k;
  if (n >= kCountOverflow) [[unlikely]] { // k >= 0, so an overflowed count stays
    f->nfmt = kCountOverflow;
    return false;
  }
  f->nfmt = static_cast<int>(n);
  return true;
}

// Bytes that the UTF-8 sequence at s takes as chartorune reads it (1 for an
// invalid byte), never more than n. Reads nothing past a NUL.
inline int utf8_sequence_length(const char *s, std::size_t n) {
  if (static_cast<unsigned char>(*s) < Runeself) return 1;
  Rune r;
  int k = chartorune(&r, s);
  return static_cast<std::size_t>(k) > n ? static_cast<int>(n) : k;
}

// memcpy for the short pieces (digits, signs) that most conversions produce:
// two overlapping fixed-size moves instead of a library call.
ZK_FMT_ALWAYS_INLINE void copy_bytes(char *to, const char *from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; i++) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

// memset for the short runs (padding, zeros) of most fields: overlapping
// fixed-size stores instead of a library call. (Stores up to 32 bytes were
// tried: the larger copies of this in the driver cost "%s" more than the
// wide columns gained.)
ZK_FMT_ALWAYS_INLINE void fill_bytes(char *to, char c, std::size_t n) {
  if (n >= 4 && n <= 16) {
    std::uint64_t v = 0x0101010101010101u * static_cast<unsigned char>(c);
    if (n >= 8) {
      std::memcpy(to, &v, 8);
      std::memcpy(to + n - 8, &v, 8);
    } else {
      auto v4 = static_cast<std::uint32_t>(v);
      std::memcpy(to, &v4, 4);
      std::memcpy(to + n - 4, &v4, 4);
    }
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; i++) to[i] = c;
  } else {
    std::memset(to, c, n);
  }
}

// Whether the n bytes at s are all ASCII: a few word loads, overlapping at
// the end, instead of a test per byte.
ZK_FMT_ALWAYS_INLINE bool all_ascii(const char *s, std::size_t n) {
  std::uint64_t seen = 0;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      seen |= w;
    }
    std::uint64_t w;
    std::memcpy(&w, s + n - 8, 8);
    seen |= w;
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    seen = a | b;
  } else {
    for (std::size_t i = 0; i < n; i++) seen |= static_cast<unsigned char>(s[i]);
  }
  return (seen & 0x8080808080808080u) == 0;
}

// utf8_prefix's decoding loop, for text that is not all ASCII.
inline long long utf8_prefix_decoded(const char *s, long long max, std::size_t *bytes) {
  long long runes = 0;
  std::size_t n = 0;
  while (runes != max && s[n] != 0) {
    n += utf8_sequence_length(s + n, UTFmax);
    runes++;
  }
  *bytes = n;
  return runes;
}

// Runes of the UTF-8 text at s up to its NUL, or up to max runes when max is
// not negative; *bytes gets the bytes they take. Reads nothing past the NUL.
// In ASCII text, the common case, the bytes are the runes: the C library's
// string length, then one check of the bytes, instead of a step per rune.
ZK_FMT_ALWAYS_INLINE long long utf8_prefix(const char *s, long long max, std::size_t *bytes) {
  std::size_t n = max < 0 ? std::strlen(s) : strnlen(s, static_cast<std::size_t>(max));
  if (all_ascii(s, n)) [[likely]] {
    *bytes = n;
    return static_cast<long long>(n);
  }
  return utf8_prefix_decoded(s, max, bytes);
}

// put_utf8's slow path in a byte sink (the text does not fit the window):
// writes through the record, out of line.
bool put_utf8_through(Fmt *f, const char *s, std::size_t n);

template <class Unit> class Writer {
  static_assert(std::is_same_v<Unit, char> || std::is_same_v<Unit, Rune>);

public:
  ZK_FMT_ALWAYS_INLINE explicit Writer(Fmt *f)
      : f_(f), t_(static_cast<Unit *>(f->to)), stop_(static_cast<char *>(f->stop)) {}
  ZK_FMT_ALWAYS_INLINE ~Writer() { sync(); }
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;

  // Writer protocol step 4: counts the units since f->to and stores the
  // cursor; false when the count overflowed.
  ZK_FMT_ALWAYS_INLINE bool sync() {
    bool counted = add_count(f_, t_ - static_cast<Unit *>(f_->to));
    f_->to = t_;
    return counted;
  }

  // Takes the cursor and window from the record again, after something else
  // wrote through it (the writer must have been synced before).
  ZK_FMT_ALWAYS_INLINE void reload() {
    t_ = static_cast<Unit *>(f_->to);
    stop_ = static_cast<char *>(f_->stop);
  }

  // n bytes at the cursor for the caller to fill, when the window has them
  // without a flush (byte sinks); null otherwise, and nothing changes.
  ZK_FMT_ALWAYS_INLINE char *take(std::size_t n) {
    static_assert(std::is_same_v<Unit, char>);
    if (room() < n) return nullptr;
    char *p = t_;
    t_ += n;
    return p;
  }

  // Makes n bytes free at the cursor, flushing when they are not.
  ZK_FMT_ALWAYS_INLINE bool reserve(int n) {
    if (room() >= static_cast<std::size_t>(n)) return true;
    void *t = __fmtflush(f_, t_, n);
    // The flush has counted and stored the cursor; continue from what it left.
    t_ = static_cast<Unit *>(t ? t : f_->to);
    stop_ = static_cast<char *>(f_->stop);
    return t != nullptr;
  }

  // One unit: an ASCII character (byte sink) or a Rune (rune sink).
  ZK_FMT_ALWAYS_INLINE bool put(Unit u) {
    if (room() >= sizeof(Unit)) [[likely]] {
      *t_++ = u;
      return true;
    }
    if (!reserve(sizeof(Unit))) return false;
    *t_++ = u;
    return true;
  }

  // n copies of an ASCII character, a window at a time.
  [[gnu::always_inline]] bool fill(char c, std::size_t n) {
    while (n > 0) {
      if (room() < sizeof(Unit) && !reserve(sizeof(Unit))) return false;
      std::size_t k = std::min(n, room() / sizeof(Unit));
      std::fill_n(t_, k, static_cast<Unit>(static_cast<unsigned char>(c)));
      t_ += k;
      n -= k;
    }
    return true;
  }

  // n ASCII characters.
  [[gnu::always_inline]] bool put_ascii(const char *s, std::size_t n) {
    if constexpr (std::is_same_v<Unit, char>) {
      if (room() >= n) [[likely]] {
        copy_bytes(t_, s, n);
        t_ += n;
        return true;
      }
    }
    while (n > 0) {
      if (room() < sizeof(Unit) && !reserve(sizeof(Unit))) return false;
      std::size_t k = std::min(n, room() / sizeof(Unit));
      if constexpr (std::is_same_v<Unit, char>) {
        std::memcpy(t_, s, k);
        t_ += k;
      } else {
        for (std::size_t i = 0; i < k; i++) *t_++ = static_cast<unsigned char>(s[i]);
      }
      s += k;
      n -= k;
    }
    return true;
  }

  // One code point: its UTF-8 encoding in a byte sink, one Rune in a rune sink.
  // The exact length is computed only when fewer than UTFmax bytes are free.
  ZK_FMT_ALWAYS_INLINE bool put_rune(Rune r) {
    if constexpr (std::is_same_v<Unit, char>) {
      if (r < Runeself) return put(static_cast<char>(r));
      if (room() < UTFmax && !reserve(runelen(r))) return false;
      t_ += runetochar(t_, &r);
      return true;
    } else {
      return put(r);
    }
  }

  // n bytes of UTF-8 text: copied as they are into a byte sink, whole
  // sequences at a time; decoded into Runes (Runeerror for invalid bytes) in a
  // rune sink. The text must not end inside a sequence that chartorune would
  // read past it (callers pass whole runes, or a span ended by a NUL or '%').
  ZK_FMT_ALWAYS_INLINE bool put_utf8(const char *s, std::size_t n) {
    if constexpr (std::is_same_v<Unit, char>) {
      if (room() >= n) [[likely]] {
        copy_bytes(t_, s, n);
        t_ += n;
        return true;
      }
      if (!sync()) return false;
      bool ok = put_utf8_through(f_, s, n);
      reload();
      return ok;
    } else {
      while (n > 0) {
        Rune r = static_cast<unsigned char>(*s);
        int k = 1;
        if (r >= Runeself) k = std::min<int>(chartorune(&r, s), static_cast<int>(n));
        if (!put(r)) return false;
        s += k;
        n -= k;
      }
      return true;
    }
  }

  // The whole of put_utf8 in a byte sink, for put_utf8_through.
  bool put_utf8_cut(const char *s, std::size_t n) {
    static_assert(std::is_same_v<Unit, char>);
    while (n > 0) {
      std::size_t free = room();
      if (free >= n) {
        copy_bytes(t_, s, n);
        t_ += n;
        return true;
      }
      // Cut before the sequence that straddles the window's end: step back
      // over at most UTFmax - 1 continuation bytes to its lead byte.
      std::size_t cut = free;
      while (cut > 0 && free - cut < UTFmax - 1 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) cut--;
      if (cut == 0) {
        // Not even the first sequence fits: make room for exactly it.
        int k = utf8_sequence_length(s, n);
        if (!reserve(k)) return false;
        std::memcpy(t_, s, k);
        t_ += k;
        s += k;
        n -= k;
        continue;
      }
      std::memcpy(t_, s, cut);
      t_ += cut;
      s += cut;
      n -= cut;
    }
    return true;
  }

  // A field of the given runes, with blanks to the width before it, or
  // after it under '-' (fl holds the verb's flags): the padding of every
  // verb. In a byte sink whose window holds the whole field (bytes of text
  // and the blanks) the room is checked once and store(to) writes the
  // text's bytes at to; otherwise body() writes the text through the writer.
  template <class Store, class Body>
  [[gnu::always_inline]] bool field(ulong fl, int field_width, long long runes, std::size_t bytes, Store store,
                                    Body body) {
    long long width = (fl & FmtWidth) ? field_width : 0;
    std::size_t pad = width > runes ? static_cast<std::size_t>(width - runes) : 0;
    bool left = fl & FmtLeft;
    if constexpr (std::is_same_v<Unit, char> && !std::is_same_v<Store, std::nullptr_t>) {
      std::size_t free = room();
      if (free >= bytes && free - bytes >= pad) [[likely]] {
        char *to = t_;
        t_ += bytes + pad;
        if (pad == 0) {
          store(to);
        } else if (left) {
          store(to);
          fill_bytes(to + bytes, ' ', pad);
        } else {
          fill_bytes(to, ' ', pad);
          store(to + pad);
        }
        return true;
      }
    }
    if (!left && !fill(' ', pad)) return false;
    if (!body()) return false;
    return !left || fill(' ', pad);
  }

  // The same for the verb that the record describes.
  template <class Store, class Body>
  [[gnu::always_inline]] bool field(long long runes, std::size_t bytes, Store store, Body body) {
    return field(f_->flags, f_->width, runes, bytes, store, body);
  }

  // The same without a store: body() always writes the text.
  template <class Body> [[gnu::always_inline]] bool field(long long runes, Body body) {
    return field(runes, 0, nullptr, body);
  }

  ZK_FMT_ALWAYS_INLINE Fmt *record() const { return f_; }

private:
  ZK_FMT_ALWAYS_INLINE std::size_t room() const {
    char *t = reinterpret_cast<char *>(t_);
    return stop_ > t ? static_cast<std::size_t>(stop_ - t) : 0;
  }

  Fmt *f_;
  Unit *t_;
  char *stop_;
};

} // namespace zk::fmt::detail

#endif
