// zkcpp's macro expansion: see zkcpp-expander.h for the rule.
#include "zkcpp-expander.h"

#include "lex.h"
#include "macro-form.h"
#include "zkcpp-scanner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <portlib/fmt.h>

namespace zk::zkcpp {

using zk::cc::CallArgs;
using zk::cc::continues_name;
using zk::cc::Expand;
using zk::cc::kMaxParams;
using zk::cc::starts_name;
namespace form = zk::cc::form;

namespace {

// Expansions started from one source line may make at most this much text
// between them; past it the expansion is dropped, as only a runaway makes
// as much.
constexpr int64_t kMaxLineExpansion = 16 << 20;

// Calls nested in arguments being expanded: past this only a runaway goes
// (an argument holds under 1996 bytes, so about a thousand calls), and it is
// dropped like one.
constexpr int kMaxNesting = 4096;

// Stored forms kept walked at most (see Expander::known).
constexpr uint32_t kMaxKnown = 4096;

// Whether a token whose last byte is a ends there when the byte after it is
// b (negative: the text ends, and what follows comes from another): true
// unless the scanner could read on into b (a name or number going on, a
// number's '.' or exponent sign, a comment), or, at a text's end, a '/' or
// '.' looks at what follows.
bool ends_token(int a, int b) {
  if (b < 0) return a != '/' && a != '.';
  if ((continues_name(a) || a == '.') && (continues_name(b) || b == '.')) return false;
  if ((b == '+' || b == '-') && (a == 'e' || a == 'E' || a == 'p' || a == 'P')) return false;
  return !(a == '/' && (b == '/' || b == '*'));
}

// starts_name as a table, for the test of every byte of an argument.
inline constexpr struct NameStarts {
  bool of[256] = {};
  constexpr NameStarts() {
    for (int c = 0; c < 256; c++) of[c] = starts_name(c);
  }
} kNameStarts;

// The tables take the low bits of this: the high half of a 64-bit
// Fibonacci product, where every bit of the pointers counts (their own low
// bits are mostly alignment).
uint32_t pointer_hash(const void *a, const void *b) {
  uint64_t k = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a)) * 31 + reinterpret_cast<uintptr_t>(b);
  return static_cast<uint32_t>((k * 0x9E3779B97F4A7C15u) >> 32);
}

} // namespace

// An argument as the call had it: its text (in the gathered buffer, or
// mapped into the scratch text) and its painted names (in the scratch paints).
struct Expander::Raw {
  const char *direct; // the text, when it is the gathered one
  int32 at;           // else its offset in text_
  int32 len;
  int32 pat, np; // its painted names: paints_[pat, pat + np), offsets in the text
};

// An argument expanded on its own, in the scratch: its text, its painted
// names, its function-like names that may still expand (offsets in its
// text), and whether its end left a constant or comment open.
struct Expander::Arg {
  int32 start, len;
  int32 pat, np;
  int32 lat, nl;
  bool open;
};

struct Expander::Storage {
  alignas(zk::cc::CallArgs) unsigned char bytes[sizeof(zk::cc::CallArgs)];
  Raw raw[kMaxParams];
  Arg args[kMaxParams]; // those the body uses are set before substitute reads them
};

struct Expander::Item {
  static constexpr int kText = -1, kCut = -2;
  int32 off, len; // text: form bytes [off, off + len)
  int param;      // the parameter, or kText, or kCut (an escape cut off by the body's end)
  int32 runs, nruns;
  bool whole; // text that is one settled run
  // Text: whether something written before its first byte could join it,
  // and whether its last byte could join something written after it.
  bool head_joins, tail_joins;
  // Text that, as a whole result, is returned as it stands (see expand).
  bool as_is;
};

Expander::Expander() : pending_settled_(kSettledRoom) {}

Expander::~Expander() {
  free(hides_);
}

void Expander::reset() {
  free(hides_);
  hides_ = nullptr;
  nhides_ = usedhides_ = 0;
  nesting_ = 0;
  known_.clear();
  nknown_ = 0;
  forget_ = false;
  items_.clear();
  runs_.clear();
  params_.clear();
  text_.clear();
  paints_.clear();
  lives_.clear();
  segs_.clear();
  budget_line_ = -1;
  budget_ = 0;
  outermost_ = nullptr;
  abandon_ = false;
  count_ = 0;
}

// The set h plus s, one node for each distinct set.
const Hide *Expander::hide_add(const Hide *h, Sym *s) {
  if (2 * (usedhides_ + 1) > nhides_) {
    uint32_t n = nhides_ ? 2 * nhides_ : 256;
    auto **t = static_cast<Hide **>(calloc(n, sizeof(Hide *)));
    if (t == nullptr) exits("out of memory");
    for (uint32_t i = 0; i < nhides_; i++) {
      if (hides_[i] == nullptr) continue;
      uint32_t j = pointer_hash(hides_[i]->sym, hides_[i]->next) & (n - 1);
      while (t[j] != nullptr) j = (j + 1) & (n - 1);
      t[j] = hides_[i];
    }
    free(hides_);
    hides_ = t;
    nhides_ = n;
  }
  uint32_t j = pointer_hash(s, h) & (nhides_ - 1);
  for (; hides_[j] != nullptr; j = (j + 1) & (nhides_ - 1))
    if (hides_[j]->sym == s && hides_[j]->next == h) return hides_[j];
  auto *e = static_cast<Hide *>(alloc(sizeof(Hide)));
  e->sym = s;
  e->next = h;
  hides_[j] = e;
  usedhides_++;
  return e;
}

// Every macro that does not expand in lv, as one interned set.
const Hide *Expander::full_set(Level *lv) {
  if (lv == nullptr) return nullptr;
  if (lv->sym == nullptr) return lv->base;
  if (lv->full == nullptr) lv->full = hide_add(lv->base, lv->sym);
  return lv->full;
}

inline Level *Expander::level_at(int depth) {
  while (static_cast<int>(levels_.size()) <= depth) levels_.push_back(std::make_unique<Level>());
  Level *lv = levels_[depth].get();
  lv->depth = depth;
  lv->next = 0;
  lv->settled.clear();
  lv->next_settled = 0;
  return lv;
}

// The depth of a level pushed on the current input.
static int depth_above() {
  Level *under = Expander::level_of(iostack);
  return under != nullptr ? under->depth + 1 : 0;
}

void ArgText::put_settled(Level *lv, int32 from, int32 to) {
  auto base = static_cast<int32>(ex_.text_.size()) - start_ - from;
  ex_.text_.append(lv->text + from, lv->text + to);
  if (lv->paint.empty()) return;
  auto it = std::lower_bound(lv->paint.begin(), lv->paint.end(), from);
  for (; it != lv->paint.end() && *it < to; ++it) ex_.paints_.push_back(base + *it);
}

// Maps the arguments just gathered back to the texts they were read from
// (segs_ from snap: the texts being read again when the call began, top
// first), to learn which of their names are painted: those painted in
// their text, and those of a macro that did not expand in a text the call
// has read to its end. Where two texts meet and their bytes would join, a
// blank goes between. Arguments read from a file alone are taken as
// gathered.
void Expander::map_args(const CallArgs &a, size_t snap, Raw *raw) {
  size_t nseg = segs_.size() - snap;
  Seg *seg = segs_.data() + snap;
  const char *buf = a.text();
  for (int i = 0; i < a.n; i++) raw[i] = {a.arg[i], 0, static_cast<int32>(strlen(a.arg[i])), 0, 0};
  if (nseg == 0 || a.n == 0) return;
  // Read from one text, which has no painted name there: as gathered.
  if (seg[0].io == iostack && seg[0].lv == level_of(iostack)) {
    const Scratch<int32> &pt = seg[0].lv->paint;
    auto from = static_cast<int32>(seg[0].from - seg[0].lv->text),
         to = static_cast<int32>(fi.p - seg[0].lv->text);
    auto it = std::lower_bound(pt.begin(), pt.end(), from);
    if (it == pt.end() || *it >= to) return;
  }
  // The texts left during the gathering were read to their end; the one
  // the gathering ended in, up to where it stands.
  size_t left = nseg;
  Level *now = level_of(iostack);
  for (size_t j = 0; j < nseg; j++) {
    if (seg[j].lv == now && seg[j].io == iostack) {
      seg[j].end = fi.p;
      left = j;
      nseg = j + 1;
      break;
    }
  }
  size_t si = 0;
  const char *p = seg[0].from;
  auto next = [&](size_t *at) -> int {
    while (si < nseg && p >= seg[si].end) {
      si++;
      if (si < nseg) p = seg[si].from;
    }
    if (si == nseg) return -1;
    *at = si;
    return *p++ & 0xFF;
  };
  size_t at = 0;
  int c;
  do c = next(&at);
  while (c == ' ' || c == '\t');
  if (c != '(') return; // not what was gathered: take it as it is

  const char *end = a.arg[a.n - 1] + raw[a.n - 1].len + 1;
  int32 q = 0, total = static_cast<int32>(end - buf);
  size_t last_seg = at;
  int quote = 0;
  bool escaped = false;
  int prev = -1; // the last byte of the current argument
  int i = 0;
  raw[0] = {nullptr, static_cast<int32>(text_.size()), 0, static_cast<int32>(paints_.size()), 0};
  bool mapped = true;
  bool cut = false; // a NUL read inside the argument has ended it, as it ends the gathered one
  for (; q < total; q++) {
    int g = buf[q] & 0xFF;
    size_t from = last_seg;
    const char *src = nullptr;
    bool was_mapped = mapped;
    if (mapped) {
      int b = next(&from);
      src = p - 1;
      if (b < 0 || !(b == g || (g == 0 && (b == ',' || b == ')')))) mapped = false;
    }
    // Only the NUL before the next argument (or after the last) ends an
    // entry; the bytes after a NUL read inside one are dropped.
    bool ends = g == 0 && (i + 1 < a.n ? buf + q + 1 == a.arg[i + 1] : q + 1 == total);
    if (g == 0 && !ends) cut = true;
    if (cut && !ends) {
      last_seg = from;
      continue;
    }
    if (ends) {
      cut = false;
      raw[i].len = static_cast<int32>(text_.size()) - raw[i].at;
      raw[i].np = static_cast<int32>(paints_.size()) - raw[i].pat;
      text_.push_back(0);
      if (++i < a.n)
        raw[i] = {nullptr, static_cast<int32>(text_.size()), 0, static_cast<int32>(paints_.size()), 0};
      prev = -1;
      quote = 0;
      escaped = false;
      last_seg = from;
      continue;
    }
    // A byte from another text than the last: the next mapped one, or the
    // first past them (the rest, as gathered, is from one place).
    bool crossed = mapped ? from != last_seg : was_mapped;
    last_seg = from;
    if (quote != 0) {
      if (escaped) {
        escaped = false;
      } else if (g == '\\') {
        escaped = true;
      } else if (g == quote) {
        quote = 0;
      }
    } else {
      if (crossed && prev >= 0 && kJoins(prev, g)) text_.push_back(' ');
      if (g == '"' || g == '\'') {
        quote = g;
      } else if (mapped && starts_name(g) && (crossed || prev < 0 || !continues_name(prev))) {
        Level *lv = seg[from].lv;
        auto o = static_cast<int32>(src - lv->text);
        bool painted = std::binary_search(lv->paint.begin(), lv->paint.end(), o);
        if (!painted && from < left) {
          // A text read to its end: its own set held while it was read.
          int32 k = 0;
          while (q + k < total && continues_name(buf[q + k] & 0xFF)) k++;
          ensuresymb(k + 1);
          memcpy(symb, buf + q, static_cast<size_t>(k));
          symb[k] = 0;
          Sym *s = find_symb(k);
          painted = s != nullptr && s->macro != nullptr && lv->hides(s);
        }
        if (painted) paints_.push_back(static_cast<int32>(text_.size()) - raw[i].at);
      }
    }
    text_.push_back(static_cast<char>(g));
    prev = g;
  }
}

// Expands an argument on its own, as the whole input, in a text whose end
// ends it; its result goes on the scratch text. off: the macros that do not
// expand where the call was read.
void Expander::expand_arg(const Raw &r, const Hide *off, Arg *out) {
  ArgText sink(*this);
  out->start = sink.start();
  out->pat = sink.paint_start();
  out->lat = sink.live_start();
  const char *src = r.direct != nullptr ? r.direct : text_.data() + r.at;
  bool names = false;
  for (int32 j = 0; j < r.len && !names; j++) names = kNameStarts.of[static_cast<unsigned char>(src[j])];
  if (!names) {
    // Nothing in it can expand: it is its own result. The room is taken
    // first, as a mapped argument lies in text_ itself, which may move.
    char *to = text_.room(static_cast<size_t>(r.len));
    if (r.direct == nullptr) src = text_.data() + r.at;
    copy_bytes(to, src, static_cast<size_t>(r.len));
    text_.commit(static_cast<size_t>(r.len));
  } else {
    newio();
    char *b = ionext->b;
    copy_bytes(b, src, static_cast<size_t>(r.len));
    Level *lv = level_at(depth_above());
    lv->sym = nullptr;
    lv->base = off;
    lv->full = nullptr;
    lv->text = b;
    lv->fence = true;
    if (r.np > 0) {
      lv->paint.assign(paints_.begin() + r.pat, paints_.begin() + r.pat + r.np);
    } else {
      lv->paint.clear();
    }
    pushio();
    newtext(nullptr, b, r.len);
    iostack->tag = lv;
    lv->io = iostack;
    iostack->fence = 1;
    Io *fence = iostack;
    Scanner<ArgText> sc(sink, *this);
    sc.run();
    while (iostack != nullptr && iostack != fence && !iostack->file) popio();
    if (iostack == fence) popio();
  }
  out->len = static_cast<int32>(text_.size()) - out->start;
  out->np = static_cast<int32>(paints_.size()) - out->pat;
  out->nl = static_cast<int32>(lives_.size()) - out->lat;
  out->open = sink.left_open();
}

// Every call under way ends: the texts being read are left (those under an
// argument being expanded are made to end, so that each scanner sees its end
// and each call drops its result), down to the source line.
void Expander::give_up() {
  if (nesting_ == 0) {
    while (iostack != nullptr && !iostack->file) popio();
    return;
  }
  abandon_ = true;
  fi.c = 0;
  for (Io *i = iostack != nullptr ? iostack->link : nullptr; i != nullptr && !i->file; i = i->link) i->c = 0;
}

// Counts a result of n bytes against the line's budget; past it, reports
// the expansion and gives up every call under way, and returns false.
inline bool Expander::charge(int32 n) {
  if (lineno != budget_line_) {
    budget_line_ = lineno;
    budget_ = 0;
  }
  budget_ += n;
  if (budget_ > kMaxLineExpansion) [[unlikely]] {
    over_budget();
    return false;
  }
  return true;
}

void Expander::over_budget() {
  yyerror("macro expansion too long: %s", outermost_->name);
  budget_ = 0;
  give_up();
}

// Pushes the n bytes of b, the result of s, as the input to read next. base:
// the macros that did not expand where the call was read.
void Expander::push(Sym *s, const Hide *base, char *b, int32 n) {
  if (!charge(n)) return;
  if (peekc != kNoPeek) {
    if (peekc >= 0) {
      b[n++] = static_cast<char>(peekc);
      // unget took the newline off the count; text levels do not count it again.
      if (peekc == '\n') lineno++;
    }
    peekc = kNoPeek;
  }
  // Finished texts are left first, so a chain of them does not pile up:
  // what did not expand in them is in base already.
  while (iostack != nullptr && !iostack->file && fi.c <= 0 && !iostack->fence) popio();
  Level *lv = level_at(depth_above());
  lv->sym = s;
  lv->base = base;
  lv->full = nullptr;
  lv->text = b;
  lv->fence = false;
  lv->paint.assign(pending_.begin(), pending_.end());
  // A stretch is settled only if its last token ends with it.
  for (int32 i = 0; i < nsettled_; i += 2) {
    int32 to = pending_settled_[i + 1];
    if (ends_token(b[to - 1] & 0xFF, to < n ? b[to] & 0xFF : -1)) {
      lv->settled.push_back(pending_settled_[i]);
      lv->settled.push_back(to);
    }
  }
  pushio();
  newtext(nullptr, b, n);
  iostack->tag = lv;
  lv->io = iostack;
}

// The body of s with each parameter replaced by its expanded argument
// (args: start, length, paints' start and count in the scratch), into b;
// a blank goes where an argument would join what stands next to it. The
// painted names go to pending_.
// [from, to) of the result being made is settled; it joins a stretch that
// ends where it begins.
// Stretches are apart unless joined, so a result of n bytes has fewer than
// n + 2 ends; one past the room (which cannot happen) is only not settled.
inline void Expander::add_settled(int32 from, int32 to) {
  if (nsettled_ > 0 && pending_settled_[nsettled_ - 1] == from) {
    pending_settled_[nsettled_ - 1] = to;
    return;
  }
  if (nsettled_ + 2 > kSettledRoom) return;
  pending_settled_[nsettled_++] = from;
  pending_settled_[nsettled_++] = to;
}

// The settled stretches of argument a (text t) placed at n in a result:
// all of it but each name that may still expand, with the blanks after it.
void Expander::settle_arg(const Arg &a, const char *t, int32 n) {
  int32 cur = 0;
  for (int32 j = 0; j < a.nl; j++) {
    int32 o = lives_[a.lat + j];
    if (o > cur) add_settled(n + cur, n + o);
    while (o < a.len && continues_name(t[o] & 0xFF)) o++;
    while (o < a.len && (t[o] == ' ' || t[o] == '\t')) o++;
    cur = o;
  }
  if (a.len > cur) add_settled(n + cur, n + a.len);
}

// The settled stretches of macro text it placed at n in a result.
void Expander::settle_text(const Item &it, int32 n) {
  for (int32 j = 0; j < it.nruns; j++)
    add_settled(n + runs_[it.runs + 2 * j], n + runs_[it.runs + 2 * j + 1]);
}

// The pieces of stored form m, walked the first time it is met. The
// settled runs of its text are its runs of bytes where no name, constant or
// comment begins, which read back as they stand.
inline const Expander::Known &Expander::known(const char *m) {
  if (!known_.empty()) {
    const Known *t = known_.data();
    size_t j = pointer_hash(m, nullptr) & known_mask_;
    for (; t[j].m != nullptr; j = (j + 1) & known_mask_)
      if (t[j].m == m) return t[j];
  }
  return learn(m);
}

// Walks m, not in the table, and enters it.
const Expander::Known &Expander::learn(const char *m) {
  if (2 * (nknown_ + 1) > known_.size()) {
    std::vector<Known> old(known_.empty() ? 256 : 2 * known_.size(), Known{nullptr, 0, 0, 0, 0});
    old.swap(known_);
    known_mask_ = static_cast<uint32_t>(known_.size() - 1);
    for (const Known &k : old) {
      if (k.m == nullptr) continue;
      size_t j = pointer_hash(k.m, nullptr) & known_mask_;
      while (known_[j].m != nullptr) j = (j + 1) & known_mask_;
      known_[j] = k;
    }
  }
  size_t j = pointer_hash(m, nullptr) & known_mask_;
  while (known_[j].m != nullptr) j = (j + 1) & known_mask_;
  auto at = static_cast<int32>(items_.size());
  auto uses = static_cast<int32>(params_.size());
  auto text = [&](const char *t, int32 k) {
    // Runs are apart, so k bytes hold at most k / 2 + 1 of them.
    int32 *run = runs_.room(static_cast<size_t>(k) + 2);
    int32 nr = 0;
    int32 i = 0;
    while (i < k) {
      while (i < k && !zk::cc::kBytes.has(t[i], zk::cc::kSettledByte)) i++;
      int32 e = i;
      while (e < k && zk::cc::kBytes.has(t[e], zk::cc::kSettledByte)) e++;
      if (e > i) {
        run[nr++] = i;
        run[nr++] = e;
      }
      i = e;
    }
    bool whole = k == 0 || (nr == 2 && run[0] == 0 && run[1] == k);
    bool head = k > 0 && kJoinEnds.joined_by_some[static_cast<unsigned char>(t[0])];
    bool tail = k > 0 && kJoinEnds.joins_some[static_cast<unsigned char>(t[k - 1])];
    bool as_is = whole && k < kExpandSize && (k == 0 || ends_token(t[k - 1] & 0xFF, -1));
    items_.push_back({static_cast<int32>(t - m), k, Item::kText, static_cast<int32>(runs_.size()), nr / 2,
                      whole, head, tail, as_is});
    runs_.commit(static_cast<size_t>(nr));
  };
  if (form::object_like(m)) {
    const char *body = form::body(m);
    text(body, static_cast<int32>(strlen(body)));
  } else {
    form::Pieces pieces(m);
    static_assert(kMaxParams <= 32);
    uint32_t used = 0; // a bit for each parameter
    for (form::Piece p = pieces.next(); p.kind != form::Piece::kEnd; p = pieces.next()) {
      if (p.kind == form::Piece::kText) {
        text(p.text, p.len);
      } else if (p.kind == form::Piece::kParam) {
        // A reference below the first parameter names no argument, as one past the last.
        items_.push_back({0, 0, p.param >= 0 ? p.param : INT32_MAX, 0, 0, false, false, false, false});
        if (p.param >= 0 && p.param < kMaxParams && (used >> p.param & 1) == 0) {
          used |= uint32_t{1} << p.param;
          params_.push_back(static_cast<uint8_t>(p.param));
        }
      } else {
        items_.push_back({0, 0, Item::kCut, 0, 0, false, false, false, false});
        break;
      }
    }
  }
  nknown_++;
  // At the bound, not past it: the table then keeps its size (twice the bound).
  forget_ = nknown_ >= kMaxKnown || items_.size() >= 4 * kMaxKnown;
  known_[j] = {m, at, static_cast<int32>(items_.size()) - at, uses,
               static_cast<int32>(params_.size()) - uses};
  return known_[j];
}

Expand Expander::substitute(Sym *s, const Known &f, const Arg *args, int nargs, char *b, int32 *len) {
  constexpr int32 kCap = kExpandSize - 1;
  // The loop's state is kept in locals: a store into b might otherwise be
  // taken to change the members, and have them read again.
  const Item *items = items_.data() + f.at;
  const char *text = text_.data();
  int32 *st = pending_settled_.data();
  int32 ns = 0;
  auto settle = [&](int32 from, int32 to) { // as add_settled
    if (ns > 0 && st[ns - 1] == from) {
      st[ns - 1] = to;
    } else if (ns + 2 <= kSettledRoom) {
      st[ns++] = from;
      st[ns++] = to;
    }
  };
  int32 n = 0;
  int last = 0;          // the last byte written
  bool may_join = false; // whether it could join a byte written after it
  bool last_arg = false;
  pending_.clear();
  for (const Item *p = items, *e = items + f.n; p < e; ++p) {
    const char *t;
    int32 k;
    if (p->param == Item::kText) {
      t = f.m + p->off;
      k = p->len;
      if (k == 0) continue;
      // Text joins only what an argument left before it.
      if (last_arg && p->head_joins && kJoins(last, t[0] & 0xFF)) {
        if (n >= kCap) return Expand::kTooLong;
        settle(n, n + 1);
        b[n++] = ' ';
      }
      if (k > kCap - n) return Expand::kTooLong;
      if (p->whole) {
        settle(n, n + k);
      } else {
        nsettled_ = ns;
        settle_text(*p, n);
        ns = nsettled_;
      }
      last_arg = false;
      may_join = p->tail_joins;
    } else if (p->param >= 0) {
      if (p->param >= nargs) continue;
      const Arg &a = args[p->param];
      t = text + a.start;
      k = a.len;
      if (k == 0) continue;
      if (may_join && kJoins(last, t[0] & 0xFF)) {
        if (n >= kCap) return Expand::kTooLong;
        settle(n, n + 1);
        b[n++] = ' ';
      }
      if (k > kCap - n) return Expand::kTooLong;
      for (int32 j = 0; j < a.np; j++) pending_.push_back(n + paints_[a.pat + j]);
      if (!a.open) {
        if (a.nl == 0) {
          settle(n, n + k);
        } else {
          nsettled_ = ns;
          settle_arg(a, t, n);
          ns = nsettled_;
        }
      }
      last_arg = true;
      may_join = true;
    } else {
      yyerror("syntax in macro expansion: %s", s->name);
      break;
    }
    copy_bytes(b + n, t, static_cast<size_t>(k));
    n += k;
    last = t[k - 1] & 0xFF;
  }
  nsettled_ = ns;
  b[n] = 0;
  *len = n;
  return Expand::kDone;
}

const Settled *Expander::expand(Sym *s) {
  if (abandon_) return nullptr;
  // Only a source line's expansion starts here, none under way to hold on
  // to the forms known: past a bound they are forgotten, to keep the room
  // small where a file defines macro after macro.
  if (nesting_ == 0 && forget_) {
    std::fill(known_.begin(), known_.end(), Known{nullptr, 0, 0, 0, 0});
    nknown_ = 0;
    forget_ = false;
    items_.clear();
    runs_.clear();
    params_.clear();
  }
  Level *here = level_of(iostack);
  if (here == nullptr) outermost_ = s;
  if (on_expand != nullptr) on_expand(++count_);
  if (form::object_like(s->macro)) {
    const Known &f = known(s->macro);
    const Item &body = items_[f.at];
    // A body that reads back as it stands, ending with its last token, is
    // the result as it is (with nothing pushed back, which a pushed result
    // would take after it).
    if (body.as_is && peekc == kNoPeek) {
      if (debug[int{'m'}]) zk::cc::trace_expansion(s, f.m + body.off);
      if (!charge(body.len)) return nullptr;
      settled_ = {f.m + body.off, body.len, nullptr, 0};
      return &settled_;
    }
    newio();
    char *b = ionext->b;
    macexpandn(s, b, kExpandSize);
    auto n = static_cast<int32>(strlen(b));
    pending_.clear();
    nsettled_ = 0;
    if (n == body.len) settle_text(body, 0); // not when the body was refused
    push(s, full_set(here), b, n);
    return nullptr;
  }
  if (nesting_ >= kMaxNesting) {
    yyerror("macro expansion too long: %s", outermost_->name);
    give_up();
    return nullptr;
  }

  // The call's arguments, as written; what they were read from is noted first.
  if (static_cast<int>(calls_.size()) <= nesting_) calls_.push_back(std::make_unique<Storage>());
  Storage &room = *calls_[nesting_];
  auto *a = new (room.bytes) CallArgs(form::decode_header(s->macro));
  nesting_++;
  size_t snap = segs_.size();
  size_t text_mark = text_.size(), paint_mark = paints_.size(), live_mark = lives_.size();
  const Level *top = here;
  const char *top_from = fi.p;
  int32 top_c = fi.c;
  Expand r = a->read();
  if (r != Expand::kDone) {
    zk::cc::report(r, s);
  } else {
    // The texts the arguments were read from: the call's, and below it
    // those the gathering went on to, down to the one it ended in (all of
    // them when it ended in a file). Only these, not the whole stack, which
    // a runaway expansion makes thousands deep. The gathering pushes
    // nothing, so the levels it left, and where each stood when the call
    // began, are still as they were.
    Level *now = level_of(iostack);
    if (top != nullptr) {
      for (int d = top->depth; d >= (now != nullptr ? now->depth : 0); d--) {
        Level *lv = levels_[d].get();
        const char *from = lv == top ? top_from : lv->io->p;
        int32 c = lv == top ? top_c : lv->io->c;
        segs_.push_back({lv, lv->io, from, from + (c > 0 ? c : 0)});
      }
    }
    const Hide *base = full_set(now);
    Raw *raw = room.raw;
    map_args(*a, snap, raw);
    segs_.resize(snap);

    // Each argument that the body uses, expanded on its own. (Forms met
    // meanwhile may move items_ and params_: the form is kept by value.)
    Arg *args = room.args;
    const Known f = known(s->macro);
    for (int32 i = 0; i < f.nuses; i++) {
      int param = params_[f.uses + i];
      if (param >= a->n) continue;
      expand_arg(raw[param], base, &args[param]);
      if (abandon_) break;
    }
    if (!abandon_) {
      newio();
      char *b = ionext->b;
      int32 len = 0;
      r = substitute(s, f, args, a->n, b, &len);
      if (r == Expand::kDone) {
        if (debug[int{'m'}]) zk::cc::trace_expansion(s, b);
        text_.resize(text_mark);
        paints_.resize(paint_mark);
        lives_.resize(live_mark);
        segs_.resize(snap);
        nesting_--;
        // One settled stretch ending with its last token: the result as it is.
        if (peekc == kNoPeek &&
            (len == 0 || (nsettled_ == 2 && pending_settled_[0] == 0 && pending_settled_[1] == len &&
                          ends_token(b[len - 1] & 0xFF, -1)))) {
          if (!charge(len)) return nullptr;
          settled_ = {b, len, pending_.data(), static_cast<int32>(pending_.size())};
          return &settled_;
        }
        push(s, base, b, len);
        return nullptr;
      }
      zk::cc::report(r, s);
    }
  }
  text_.resize(text_mark);
  paints_.resize(paint_mark);
  lives_.resize(live_mark);
  segs_.resize(snap);
  if (--nesting_ == 0) abandon_ = false;
  return nullptr;
}

} // namespace zk::zkcpp
