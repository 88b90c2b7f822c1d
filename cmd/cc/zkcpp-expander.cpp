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
using zk::cc::would_join;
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

uint32_t pointer_hash(const void *a, const void *b) {
  auto k = reinterpret_cast<uintptr_t>(a) * 31 + reinterpret_cast<uintptr_t>(b);
  return static_cast<uint32_t>((k ^ (k >> 17)) * 2654435761u);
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

Expander::Expander() = default;

Expander::~Expander() {
  free(hides_);
}

void Expander::reset() {
  free(hides_);
  hides_ = nullptr;
  nhides_ = usedhides_ = 0;
  nesting_ = 0;
  text_.clear();
  paints_.clear();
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

Level *Expander::level_at(int depth) {
  while (static_cast<int>(levels_.size()) <= depth) levels_.push_back(std::make_unique<Level>());
  Level *lv = levels_[depth].get();
  lv->depth = depth;
  lv->next = 0;
  return lv;
}

// The depth of a level pushed on the current input.
static int depth_above() {
  Level *under = Expander::level_of(iostack);
  return under != nullptr ? under->depth + 1 : 0;
}

int32 ArgText::put_run(uint8_t k) {
  if (peekc != kNoPeek || fi.c <= 0) return 0;
  const char *p = fi.p;
  int32 n = 0;
  while (n < fi.c && zk::cc::kBytes.has(p[n], k)) n++;
  ex_.text_.append(p, p + n);
  fi.p += n;
  fi.c -= n;
  return n;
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
    const std::vector<int32> &pt = seg[0].lv->paint;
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
    bool crossed = !mapped || from != last_seg;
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
      if (crossed && prev >= 0 && would_join(prev, g)) text_.push_back(' ');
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
void Expander::expand_arg(const Raw &r, const Hide *off, int32 *start, int32 *len, int32 *pat, int32 *np) {
  ArgText sink(*this);
  *start = sink.start();
  *pat = sink.paint_start();
  const char *src = r.direct != nullptr ? r.direct : text_.data() + r.at;
  bool names = false;
  for (int32 j = 0; j < r.len && !names; j++) names = starts_name(src[j] & 0xFF);
  if (!names) {
    // Nothing in it can expand: it is its own result.
    text_.append(src, src + r.len);
  } else {
    newio();
    char *b = ionext->b;
    memcpy(b, src, static_cast<size_t>(r.len));
    Level *lv = level_at(depth_above());
    lv->sym = nullptr;
    lv->base = off;
    lv->full = nullptr;
    lv->text = b;
    lv->fence = true;
    lv->paint.assign(paints_.begin() + r.pat, paints_.begin() + r.pat + r.np);
    pushio();
    newtext(nullptr, b, r.len);
    iostack->tag = lv;
    iostack->fence = 1;
    Io *fence = iostack;
    Scanner<ArgText> sc(sink, *this);
    sc.run();
    while (iostack != nullptr && iostack != fence && !iostack->file) popio();
    if (iostack == fence) popio();
  }
  *len = static_cast<int32>(text_.size()) - *start;
  *np = static_cast<int32>(paints_.size()) - *pat;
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

// Pushes the n bytes of b, the result of s, as the input to read next. base:
// the macros that did not expand where the call was read.
void Expander::push(Sym *s, const Hide *base, char *b, int32 n) {
  if (lineno != budget_line_) {
    budget_line_ = lineno;
    budget_ = 0;
  }
  budget_ += n;
  if (budget_ > kMaxLineExpansion) {
    yyerror("macro expansion too long: %s", outermost_->name);
    budget_ = 0;
    give_up();
    return;
  }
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
  pushio();
  newtext(nullptr, b, n);
  iostack->tag = lv;
}

// The body of s with each parameter replaced by its expanded argument
// (args: start, length, paints' start and count in the scratch), into b;
// a blank goes where an argument would join what stands next to it. The
// painted names go to pending_.
Expand Expander::substitute(Sym *s, const int32 (*args)[4], int nargs, char *b, int32 *len) {
  form::Pieces pieces(s->macro);
  constexpr int32 kCap = kExpandSize - 1;
  int32 n = 0;
  int last = -1;
  bool last_arg = false;
  pending_.clear();
  for (;;) {
    form::Piece p = pieces.next();
    const char *t;
    int32 k;
    bool arg = p.kind == form::Piece::kParam;
    if (p.kind == form::Piece::kText) {
      t = p.text;
      k = p.len;
    } else if (arg) {
      if (p.param < 0 || p.param >= nargs) continue;
      t = text_.data() + args[p.param][0];
      k = args[p.param][1];
    } else {
      if (p.kind == form::Piece::kCut) yyerror("syntax in macro expansion: %s", s->name);
      break;
    }
    if (k == 0) continue;
    if ((arg || last_arg) && last >= 0 && would_join(last, t[0] & 0xFF)) {
      if (n >= kCap) return Expand::kTooLong;
      b[n++] = ' ';
    }
    if (k > kCap - n) return Expand::kTooLong;
    if (arg)
      for (int32 j = 0; j < args[p.param][3]; j++) pending_.push_back(n + paints_[args[p.param][2] + j]);
    memcpy(b + n, t, static_cast<size_t>(k));
    n += k;
    last = t[k - 1] & 0xFF;
    last_arg = arg;
  }
  b[n] = 0;
  *len = n;
  return Expand::kDone;
}

void Expander::expand(Sym *s) {
  if (abandon_) return;
  Level *here = level_of(iostack);
  if (here == nullptr) outermost_ = s;
  if (on_expand != nullptr) on_expand(++count_);
  if (form::object_like(s->macro)) {
    newio();
    char *b = ionext->b;
    macexpandn(s, b, kExpandSize);
    pending_.clear();
    push(s, full_set(here), b, static_cast<int32>(strlen(b)));
    return;
  }
  if (nesting_ >= kMaxNesting) {
    yyerror("macro expansion too long: %s", outermost_->name);
    give_up();
    return;
  }

  // The call's arguments, as written; what they were read from is noted first.
  if (static_cast<int>(calls_.size()) <= nesting_) calls_.push_back(std::make_unique<Storage>());
  auto *a = new (calls_[nesting_]->bytes) CallArgs(form::decode_header(s->macro));
  nesting_++;
  size_t snap = segs_.size();
  size_t text_mark = text_.size(), paint_mark = paints_.size();
  for (Io *i = iostack; i != nullptr && !i->file; i = i->link) {
    const char *from = i == iostack ? fi.p : i->p;
    int32 c = i == iostack ? fi.c : i->c;
    segs_.push_back({level_of(i), i, from, from + (c > 0 ? c : 0)});
  }
  Expand r = a->read();
  if (r != Expand::kDone) {
    zk::cc::report(r, s);
  } else {
    const Hide *base = full_set(level_of(iostack));
    Raw raw[kMaxParams];
    map_args(*a, snap, raw);
    segs_.resize(snap);

    // Each argument that the body uses, expanded on its own.
    int32 args[kMaxParams][4] = {};
    bool done[kMaxParams] = {};
    form::Pieces pieces(s->macro);
    for (form::Piece p = pieces.next(); p.kind == form::Piece::kText || p.kind == form::Piece::kParam;
         p = pieces.next()) {
      if (p.kind != form::Piece::kParam || p.param < 0 || p.param >= a->n || done[p.param]) continue;
      done[p.param] = true;
      expand_arg(raw[p.param], base, &args[p.param][0], &args[p.param][1], &args[p.param][2],
                 &args[p.param][3]);
      if (abandon_) break;
    }
    if (!abandon_) {
      newio();
      char *b = ionext->b;
      int32 len = 0;
      r = substitute(s, args, a->n, b, &len);
      if (r == Expand::kDone) {
        zk::cc::trace_expansion(s, b);
        text_.resize(text_mark);
        paints_.resize(paint_mark);
        segs_.resize(snap);
        nesting_--;
        push(s, base, b, len);
        return;
      }
      zk::cc::report(r, s);
    }
  }
  text_.resize(text_mark);
  paints_.resize(paint_mark);
  segs_.resize(snap);
  if (--nesting_ == 0) abandon_ = false;
}

} // namespace zk::zkcpp
