// zkcpp's output with line markers: see zkcpp-output.h.
#include "zkcpp-output.h"

#include <cerrno>
#include <unistd.h>

#include <portlib/fmt.h>

namespace zk::zkcpp {

void Output::flush() {
  int off = 0;
  while (off < n_) {
    ssize_t w = write(fd, buf_ + off, n_ - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failed = true;
      error = w < 0 ? errno : ENOSPC;
      break;
    }
    off += static_cast<int>(w);
  }
  if (n_ > 0) last_ = buf_[n_ - 1] & 0xFF;
  n_ = 0;
}

// The window is full.
void Output::put_slow(int c) {
  flush();
  buf_[n_++] = static_cast<char>(c);
  if (c == '\n') {
    end_line();
  } else {
    bol_ = false;
  }
}

// While the line history stays as it was at the last placing, the file is
// the same and the lines run on from there: histpos would say the same, as
// no entry has been added or changed since (the test of ehist against the
// entry seen covers the empty history too, where both are null and the
// file is still unknown).
inline bool Output::history_seen(int32 l) const {
  return file_ != nullptr && ehist == seen_ && ehist != nullptr && ehist->line == seen_line_ &&
         ehist->offset == seen_offset_ && l >= seen_in_ && l >= ehist->line;
}

inline int32 Output::line_seen(int32 l) const {
  int64_t n = static_cast<int64_t>(seen_at_) + (l - seen_in_);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32>(n);
}

// The usual case, a line at or a little after the last one with the history
// as it was, writes the lines between as a block; any other is placed by
// place_at.
void Output::place(int32 l) {
  if (history_seen(l)) {
    int32 at = line_seen(l);
    int32 gap = at - line_;
    if (at >= line_ && gap <= 8 && 8 <= static_cast<int32>(sizeof buf_) - n_) {
      seen_in_ = l;
      seen_at_ = at;
      // Eight stored at once, of which the gap's are kept: no loop or call
      // whose length changes from one line to the next.
      memcpy(buf_ + n_, "\n\n\n\n\n\n\n\n", 8);
      n_ += gap;
      line_ = at;
      synced_ = true;
      return;
    }
  }
  place_at(l);
}

// With blank lines for a short gap in the same file, a marker otherwise.
void Output::place_at(int32 l) {
  const char *f;
  int32 at;
  if (history_seen(l)) {
    f = file_;
    at = line_seen(l);
  } else {
    histpos(l, &f, &at);
  }
  seen_ = ehist;
  seen_line_ = ehist != nullptr ? ehist->line : 0;
  seen_offset_ = ehist != nullptr ? ehist->offset : 0;
  seen_in_ = l;
  seen_at_ = at;
  synced_ = true;
  if (file_ != nullptr && (f == file_ || strcmp(file_, f) == 0) && at >= line_ && at - line_ <= 8) {
    while (line_ < at) put('\n');
    synced_ = true;
    return;
  }
  char num[16];
  snprint(num, sizeof num, "%d", at);
  puts("# ");
  puts(num);
  puts(" \"");
  for (const char *p = f; *p; p++) {
    if (*p == '"' || *p == '\\') put('\\');
    put(*p);
  }
  puts("\"\n");
  file_ = f;
  line_ = at;
  synced_ = true;
}

} // namespace zk::zkcpp
