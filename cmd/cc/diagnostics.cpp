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

// The frame in force after the whole history, kept while the history's tail is unchanged.
struct Cache {
  const Hist *last;
  int32 line;
  int32 offset;
  bool valid;
  Frame top;
  bool empty;
};
Cache cache;

// Line l of the input in f's numbering; past the int range it stays at its end.
int32 line_at(const Frame &f, int32 l) {
  int64_t n = static_cast<int64_t>(f.base) + (static_cast<int64_t>(l) - f.start);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32>(n);
}

// Replays the history entries made at input line l or before; returns
// false when no file has been entered then. After the last file has been
// left, its lines go on being counted, for reports at the end of input.
bool walk(int32 l, Frame *top) {
  Frame stack[kMaxFrames];
  int depth = 0;
  bool left = false;
  for (const Hist *h = hist; h != nullptr && h->line <= l; h = h->link) {
    if (h->offset == -1) continue; // a library, not a position
    if (h->name == nullptr) {
      if (depth == 0) continue;
      depth--;
      if (depth == 0) {
        *top = stack[0];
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
  if (depth == 0) return left;
  *top = stack[depth - 1];
  return true;
}

} // namespace

void reset_history() {
  hist = ehist = nullptr;
  newflag = 0;
  cache.valid = false;
}

} // namespace zk::cc::detail

using namespace zk::cc::detail;

// The file and its line for input line l, as the line history tells them.
extern "C" void histpos(int32 l, const char **file, int32 *line) {
  Frame top;
  bool found;
  if (ehist != nullptr && l >= ehist->line) {
    if (!cache.valid || cache.last != ehist || cache.line != ehist->line || cache.offset != ehist->offset) {
      cache.empty = !walk(ehist->line, &cache.top);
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
  fprint(2, "%s:%d: ", file, line);
  va_list args;
  va_start(args, fmt);
  vfprint(2, fmt, args);
  va_end(args);
  fprint(2, "\n");
  nerrors++;
}
