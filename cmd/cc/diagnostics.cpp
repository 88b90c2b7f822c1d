// Error reports at the current file and line, found from the line history.
#include "cc.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include <portlib/fmt.h>

extern "C" {
char debug[256];
int nerrors;
Hist *hist;
Hist *ehist;
int newflag;
}

namespace zk::cc::detail {

namespace {

// One file on the walk's stack: line l of the input is line base + (l - start) of name.
struct Frame {
  const char *name;
  int32 start;
  int32 base;
  int32 entered; // input line at which a file included from here began
};

constexpr int kMaxFrames = kMaxFiles + 16;

// Line l of the input in f's numbering; past the int range it stays at its end.
int32 line_at(const Frame &f, int32 l) {
  int64_t n = static_cast<int64_t>(f.base) + (static_cast<int64_t>(l) - f.start);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32>(n);
}

// The files open after some entries of the history, replayed one by one.
// After the last file has been left, its lines go on being counted, for
// reports at the end of input.
struct Walk {
  Frame stack[kMaxFrames];
  int depth = 0;
  bool left = false;
  Frame last; // the file left when the stack last emptied

  void step(const Hist *h) {
    if (h->offset == -1) return; // a library, not a position
    if (h->name == nullptr) {
      if (depth == 0) return;
      depth--;
      if (depth == 0) {
        last = stack[0];
        left = true;
      } else {
        Frame &f = stack[depth - 1];
        f.base = line_at(f, f.entered);
        f.start = h->line;
      }
    } else if (h->offset == 0 || depth == 0) {
      // An empty name keeps the current file's, so that reports still name one.
      const char *name = h->name[0] == 0 && depth > 0 ? stack[depth - 1].name : h->name;
      Frame f = {name, h->line, h->offset == 0 ? 1 : h->offset, h->line};
      if (depth > 0) stack[depth - 1].entered = h->line;
      if (depth < kMaxFrames) {
        stack[depth++] = f;
      } else {
        stack[depth - 1] = f;
      }
    } else {
      // #line: renumbers the current file; "<noname>" keeps its name.
      Frame &f = stack[depth - 1];
      if (strcmp(h->name, "<noname>") != 0 && h->name[0] != 0) f.name = h->name;
      f.start = h->line;
      f.base = h->offset;
    }
  }

  // The file in force; false when none has been entered.
  bool top(Frame *f) const {
    if (depth == 0) {
      if (left) *f = last;
      return left;
    }
    *f = stack[depth - 1];
    return true;
  }
};

// Replays the history entries made at input line l or before; returns
// false when no file has been entered then.
bool walk(int32 l, Frame *top) {
  Walk w;
  for (const Hist *h = hist; h != nullptr && h->line <= l; h = h->link) w.step(h);
  return w.top(top);
}

// The frame in force after the whole history, kept while the history's
// tail is unchanged. Only the last entry is ever changed in place (a
// #line renumbering the same file), so the walk over the entries before
// it is kept too and carried on as entries are added: each new entry
// costs one step, not a replay of the whole history.
struct Cache {
  const Hist *last;
  int32 line;
  int32 offset;
  bool valid;
  Frame top;
  bool empty;
  bool before_valid;
  Walk before;        // over the entries up to done
  const Hist *done;   // the last entry walked into before; null for none
  int32 before_max;   // the highest line of those entries
};
Cache cache;

} // namespace

void reset_history() {
  hist = ehist = nullptr;
  newflag = 0;
  cache.valid = false;
  cache.before_valid = false;
}

} // namespace zk::cc::detail

using namespace zk::cc::detail;

// The file and its line for input line l, as the line history tells them.
extern "C" void histpos(int32 l, const char **file, int32 *line) {
  Frame top;
  bool found;
  if (ehist != nullptr && l >= ehist->line) {
    if (!cache.valid || cache.last != ehist || cache.line != ehist->line || cache.offset != ehist->offset) {
      if (!cache.before_valid) {
        cache.before = Walk();
        cache.done = nullptr;
        cache.before_max = INT32_MIN;
        cache.before_valid = true;
      }
      for (const Hist *h = cache.done != nullptr ? cache.done->link : hist; h != nullptr && h != ehist;
           h = h->link) {
        cache.before.step(h);
        if (h->line > cache.before_max) cache.before_max = h->line;
        cache.done = h;
      }
      if (cache.before_max <= ehist->line) {
        // Every entry is made at ehist's line or before: the walk to it is
        // the one kept, with ehist itself.
        Walk w = cache.before;
        w.step(ehist);
        cache.empty = !w.top(&cache.top);
      } else {
        cache.empty = !walk(ehist->line, &cache.top);
      }
      cache.last = ehist;
      cache.line = ehist->line;
      cache.offset = ehist->offset;
      cache.valid = true;
    }
    top = cache.top;
    found = !cache.empty;
  } else {
    found = walk(l, &top);
  }
  if (!found) {
    *file = "<noname>";
    *line = l;
    return;
  }
  *file = top.name;
  *line = line_at(top, l);
}

extern "C" void yyerror(const char *fmt, ...) {
  const char *file;
  int32 line;
  histpos(errline != 0 ? errline : lineno, &file, &line);
  // The position, the message and its newline through one buffer: one
  // write a report, not three, and one formatter set up.
  Fmt f;
  char buf[512];
  fmtfdinit(&f, 2, buf, sizeof buf);
  fmtprint(&f, "%s:%d: ", file, line);
  va_list args;
  va_start(args, fmt);
  fmtvprint(&f, fmt, args);
  va_end(args);
  fmtrune(&f, '\n');
  fmtfdflush(&f);
  nerrors++;
}
