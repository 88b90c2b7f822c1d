// zkcpp's macro expansion, as C rescans (the rule of C's rescanning, with
// "painting" as GNU cpp's manual calls it):
//
//  - A call's arguments are gathered as written (by the directive module),
//    then each argument used in the body is expanded on its own, as if it
//    were the whole input: a function-like name at its end takes no '('
//    from after it. The expanded arguments replace the parameters.
//  - The result is pushed as input and read again (rescanned) with the rest
//    of the text after it, so a name at its end may take its '(' from the
//    file: #define LATE MUL, then LATE(2, 3).
//  - While a macro's result is being read, the macro does not expand: a
//    name of it met there is painted, and a painted name never expands
//    again, wherever it goes later (into another call's arguments, into a
//    result). So ID(ID)(7) gives ID(7).
//
// Every text being read again is a Level on the input stack (its Io's tag):
// it holds the set of macros that do not expand in it (its own macro, and
// those of the levels it was read inside) and the offsets of its painted
// names. A finished level below a new one is left at once, its set carried
// by the new one, so chains of expansions do not pile up.
//
// Much of a result can no longer expand when it is read again. An expanded
// argument holds names of no macro, painted names, numbers, constants and
// punctuation; only a function-like name that was not followed by '(' in
// the argument may still do something (at its end, a '(' of the body can
// follow it). Macro text without any name, constant or comment (such as
// "(1 + 2)") reads back as it stands. So each result records these
// "settled" stretches, and the scanner, arriving at the start of one as a
// token begins, copies it to its sink with its painted names instead of
// reading it again. The rescanning rule is still the scanner's: a stretch
// it reaches any other way (inside a constant of the body, or in a call's
// arguments) is read as usual, and a stretch whose last token could run on
// into what follows is not recorded. A result that is one such stretch
// from end to end (an object-like body like "(1 + 2)", or a call's result
// made of such text and settled arguments) is not pushed at all: expand
// returns it, and the scanner writes it as reading it would have, with a
// blank before it where it would join what was written last.
//
// The Expander owns these levels, the interned sets, the per-line budget
// and the scratch room of the calls being expanded (a stack, as calls nest
// inside arguments); nothing of it is shared through globals.
#ifndef ZK_CMD_CC_ZKCPP_EXPANDER_H
#define ZK_CMD_CC_ZKCPP_EXPANDER_H

#include "cc.h"
#include "lex.h"
#include "macro-call.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace zk::zkcpp {

// A set of macros that do not expand: one node per distinct set, interned.
struct Hide {
  Sym *sym;
  const Hide *next;
};

inline bool hidden(const Hide *h, const Sym *s) {
  for (; h != nullptr; h = h->next)
    if (h->sym == s) return true;
  return false;
}

// Copies k bytes between buffers that do not overlap. The short runs that
// names, body pieces and arguments mostly are take a few loads and stores
// (each pair may overlap in the middle) instead of a call.
inline void copy_bytes(char *to, const char *from, size_t k) {
  if (k > 16) {
    memcpy(to, from, k);
  } else if (k >= 8) {
    uint64_t a, b;
    memcpy(&a, from, 8);
    memcpy(&b, from + k - 8, 8);
    memcpy(to, &a, 8);
    memcpy(to + k - 8, &b, 8);
  } else if (k >= 4) {
    uint32_t a, b;
    memcpy(&a, from, 4);
    memcpy(&b, from + k - 4, 4);
    memcpy(to, &a, 4);
    memcpy(to + k - 4, &b, 4);
  } else if (k > 0) {
    to[0] = from[0];
    to[k / 2] = from[k / 2];
    to[k - 1] = from[k - 1];
  }
}

// A stack of plain values that grows without clearing the room it takes,
// written a value or a run at a time and cut back with a store: the
// scratch of the calls under way (their text, painted names and the like),
// each level's painted names and settled stretches, the pieces of the
// forms known.
template <typename T> class Scratch {
public:
  Scratch() = default;
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  ~Scratch() { free(p_); }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const T *data() const { return p_; }
  T *data() { return p_; }
  const T *begin() const { return p_; }
  const T *end() const { return p_ + n_; }
  const T &operator[](size_t i) const { return p_[i]; }
  T &operator[](size_t i) { return p_[i]; }
  T back() const { return p_[n_ - 1]; }
  void clear() { n_ = 0; }
  void resize(size_t n) { n_ = n; } // never longer
  // Room for k more values, to be taken by commit.
  T *room(size_t k) {
    if (k > cap_ - n_) grow(k);
    return p_ + n_;
  }
  void commit(size_t k) { n_ += k; }
  void push_back(T c) {
    if (n_ == cap_) grow(1);
    p_[n_++] = c;
  }
  void assign(const T *from, const T *to) {
    n_ = 0;
    append(from, to);
  }
  void append(const T *from, const T *to) {
    auto k = static_cast<size_t>(to - from);
    if (k == 0) return; // an empty argument, maybe before any room is taken
    if (k > cap_ - n_) grow(k);
    if constexpr (std::is_same_v<T, char>) {
      copy_bytes(p_ + n_, from, k);
    } else {
      memcpy(p_ + n_, from, k * sizeof(T));
    }
    n_ += k;
  }

private:
  void grow(size_t k) {
    size_t c = cap_ ? 2 * cap_ : sizeof(T) == 1 ? 4096 : 64;
    while (c - n_ < k) c *= 2;
    auto *q = static_cast<T *>(realloc(p_, c * sizeof(T)));
    if (q == nullptr) exits("out of memory");
    p_ = q;
    cap_ = c;
  }

  T *p_ = nullptr;
  size_t n_ = 0, cap_ = 0;
};
using Bytes = Scratch<char>;

// A text being read again: an expansion's result, or an argument being
// expanded on its own (a fence: its end is the end of the input for it).
struct Level {
  // The macros that do not expand here: sym (null for an argument) and
  // those of base; the set of both is made when a level above needs it.
  Sym *sym = nullptr;
  const Hide *base = nullptr;
  const Hide *full = nullptr;
  const char *text = nullptr;
  const Io *io = nullptr; // the input level that reads text
  int depth = 0;
  bool fence = false;
  Scratch<int32> paint; // offsets of painted names, ascending
  size_t next = 0;      // the first entry of paint not yet passed
  // Settled stretches of argument text: [from, to) pairs, ascending.
  Scratch<int32> settled;
  size_t next_settled = 0; // the first pair not yet passed

  bool hides(const Sym *s) const { return s == sym || hidden(base, s); }

  // Whether the name at offset o is painted; names are asked in order.
  bool painted_at(int32 o) {
    while (next < paint.size() && paint[next] < o) next++;
    return next < paint.size() && paint[next] == o;
  }
};

// zk::cc::would_join as a table, for the paths that ask it of every
// piece and every text begun: a and b are bytes (0 to 255). Each row is
// a constant of its own, so that no one evaluation at compile time asks
// all 65,536 pairs.
namespace join_table {
struct Row {
  uint8_t bits[32] = {};
};
constexpr Row make_row(int a) {
  Row r;
  for (int b = 0; b < 256; b++)
    if (zk::cc::would_join(a, b)) r.bits[b >> 3] |= static_cast<uint8_t>(1 << (b & 7));
  return r;
}
template <int A> inline constexpr Row kRow = make_row(A);
struct Table {
  Row rows[256];
  constexpr bool operator()(int a, int b) const { return (rows[a].bits[b >> 3] >> (b & 7)) & 1; }
};
template <int... A> constexpr Table make(std::integer_sequence<int, A...>) {
  return Table{{kRow<A>...}};
}
} // namespace join_table
inline constexpr join_table::Table kJoins = join_table::make(std::make_integer_sequence<int, 256>{});

// Of kJoins: whether a byte joins some byte after it (any of its row), and
// whether some byte joins it when written before it (any of its column),
// for a piece of macro text to learn once whether its ends need the test.
namespace join_table {
template <int B>
inline constexpr bool kJoinedBySome = [] {
  for (int a = 0; a < 256; a++)
    if (kJoins(a, B)) return true;
  return false;
}();
struct Ends {
  bool joins_some[256] = {};
  bool joined_by_some[256] = {};
};
template <int... B> constexpr Ends make_ends(std::integer_sequence<int, B...>) {
  Ends e;
  ((e.joined_by_some[B] = kJoinedBySome<B>), ...);
  for (int a = 0; a < 256; a++)
    for (uint8_t bits : kJoins.rows[a].bits) e.joins_some[a] = e.joins_some[a] || bits != 0;
  return e;
}
} // namespace join_table
inline constexpr join_table::Ends kJoinEnds = join_table::make_ends(std::make_integer_sequence<int, 256>{});

// Where an argument being expanded on its own writes: a stretch of the
// Expander's scratch room, with its painted names.
class ArgText;

// A result that is one settled stretch, ending with its last token: read
// again it would give itself, so the scanner writes it to its sink at once
// (with a blank first where it would join what was written last) instead
// of having it pushed. Valid until the next expansion.
struct Settled {
  const char *text;
  int32 len;
  const int32 *paint; // offsets of its painted names, ascending
  int32 npaint;
};

class Expander {
public:
  Expander();
  ~Expander();
  Expander(const Expander &) = delete;
  Expander &operator=(const Expander &) = delete;

  // Forgets every level and call under way, for a new input (the fuzzer
  // starts each input afresh, also after abandoning one in the middle).
  void reset();

  // The level an input level is, or null for a file.
  static Level *level_of(const Io *io) {
    return io != nullptr && !io->file ? static_cast<Level *>(io->tag) : nullptr;
  }

  // Expands s, whose name has just been read from the current input, and
  // pushes the result to be read next, or returns it when it is settled
  // whole (null otherwise). Errors are reported and give no text.
  const Settled *expand(Sym *s);

  // Called before each expansion with the count so far (the fuzzer gives up
  // on runaway inputs); null for none.
  void (*on_expand)(long count) = nullptr;

private:
  friend class ArgText;
  struct Raw; // an argument as gathered, with its painted names

  const Hide *hide_add(const Hide *h, Sym *s);
  const Hide *full_set(Level *lv);
  Level *level_at(int depth);
  struct Arg;    // an argument expanded on its own
  struct Item;   // a piece of a stored form, with its settled runs
  struct Known { // a stored form, its pieces in items_ and the parameters it uses in params_
    const char *m;
    int32 at, n;
    int32 uses, nuses; // each parameter once, in the order of first use
  };
  const Known &known(const char *m);
  [[gnu::noinline]] const Known &learn(const char *m);
  void map_args(const zk::cc::CallArgs &a, size_t snap, Raw *raw);
  void expand_arg(const Raw &r, const Hide *off, Arg *out);
  void add_settled(int32 from, int32 to);
  void settle_arg(const Arg &a, const char *t, int32 n);
  void settle_text(const Item &it, int32 n);
  zk::cc::Expand substitute(Sym *s, const Known &f, const Arg *args, int nargs, char *b, int32 *len);
  bool charge(int32 n);
  [[gnu::noinline]] void over_budget();
  void push(Sym *s, const Hide *base, char *b, int32 n);
  void give_up();

  // Interned sets: an open-addressed table of nodes.
  Hide **hides_ = nullptr;
  uint32_t nhides_ = 0, usedhides_ = 0;

  // The stored forms met so far, each walked once: an open-addressed table
  // of them, their pieces, and the settled runs of their text (pairs,
  // relative to the piece). A form never changes once defined, and its
  // room is not reused while the table holds it (reset forgets them all).
  std::vector<Known> known_;
  uint32_t known_mask_ = 0; // its size less 1
  uint32_t nknown_ = 0;
  bool forget_ = false; // past the bound: forgotten when no expansion is under way
  Scratch<Item> items_;
  Scratch<int32> runs_;
  Scratch<uint8_t> params_;

  std::vector<std::unique_ptr<Level>> levels_; // by depth
  // Room for the arguments of each call under way, by nesting: on the heap,
  // as calls nest thousands deep and each level's frames must stay small.
  struct Storage;
  std::vector<std::unique_ptr<Storage>> calls_;
  int nesting_ = 0;

  // Scratch stacks of the calls under way, used in nesting order.
  Bytes text_;            // expanded and mapped arguments
  Scratch<int32> paints_; // their painted names
  Scratch<int32> lives_;  // their function-like names that may still expand
  struct Seg {
    Level *lv;
    const Io *io;
    const char *from;
    const char *end;
  };
  Scratch<Seg> segs_; // the text levels a call's arguments may come from

  // The expansions started from one source line may make this much text
  // between them; past it the expansion is dropped, as only a runaway makes
  // as much.
  int32 budget_line_ = -1;
  int64_t budget_ = 0;
  Sym *outermost_ = nullptr; // the macro named in the source that the expansion under way began from
  bool abandon_ = false;     // the budget ran out: every call under way ends
  long count_ = 0;
  Scratch<int32> pending_; // painted names of the result being pushed
  // Its settled stretches: nsettled_ ends, in room for any result's.
  static constexpr int32 kSettledRoom = kExpandSize + 4;
  std::vector<int32> pending_settled_;
  int32 nsettled_ = 0;
  Settled settled_ = {}; // the last result returned settled
};

class ArgText {
public:
  static constexpr bool kTop = false;

  explicit ArgText(Expander &ex)
      : ex_(ex), start_(static_cast<int32>(ex.text_.size())),
        paint_start_(static_cast<int32>(ex.paints_.size())),
        live_start_(static_cast<int32>(ex.lives_.size())) {}

  void put(int c) { ex_.text_.push_back(static_cast<char>(c)); }
  int32 put_run(uint8_t k, int32 max = INT32_MAX) {
    if (peekc != kNoPeek || fi.c <= 0) return 0;
    int32 m = fi.c < max ? fi.c : max;
    char *to = ex_.text_.room(static_cast<size_t>(m));
    int32 n = zk::cc::copy_run(k, to, m);
    ex_.text_.commit(static_cast<size_t>(n));
    return n;
  }
  void puts(const char *s) {
    while (*s) put(*s++);
  }
  void put_name(const char *s, size_t k, bool painted) {
    if (painted) ex_.paints_.push_back(static_cast<int32>(ex_.text_.size()) - start_);
    ex_.text_.append(s, s + k);
  }
  // A function-like name not followed by '(' here: read again in the
  // result, a '(' may follow it there.
  void put_live(const char *s, size_t k) {
    ex_.lives_.push_back(static_cast<int32>(ex_.text_.size()) - start_);
    put_name(s, k, false);
  }
  // A function-like name left at the argument's end, to be read again.
  void put_tail(const char *s, size_t k) {
    tail_ = static_cast<int32>(ex_.text_.size()) - start_;
    put_live(s, k);
  }
  // Text with no newline, taken as it stands (a constant's bytes).
  void put_text(const char *s, int32 k) { ex_.text_.append(s, s + k); }
  // Settled text of lv, [from, to), copied with its painted names.
  void put_settled(Level *lv, int32 from, int32 to);
  // A settled result, with its painted names.
  void put_result(const Settled &r) {
    auto base = static_cast<int32>(ex_.text_.size()) - start_;
    for (int32 i = 0; i < r.npaint; i++) ex_.paints_.push_back(base + r.paint[i]);
    ex_.text_.append(r.text, r.text + r.len);
  }
  // A constant or comment the text's end left open: what follows it in a
  // result would be read as part of it, so nothing of it is settled.
  void open() { open_ = true; }
  int last() const { return ex_.text_.size() > static_cast<size_t>(start_) ? ex_.text_.back() & 0xFF : ' '; }
  bool at_bol() const { return false; }
  void sync(int32) {}
  void newline() { put(' '); }

  int32 start() const { return start_; }
  int32 paint_start() const { return paint_start_; }
  int32 live_start() const { return live_start_; }
  int32 tail() const { return tail_; }
  bool left_open() const { return open_; }

private:
  Expander &ex_;
  int32 start_, paint_start_, live_start_;
  int32 tail_ = -1;
  bool open_ = false;
};

} // namespace zk::zkcpp

#endif
