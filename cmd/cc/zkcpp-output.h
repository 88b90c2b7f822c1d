// zkcpp's output: a buffered descriptor that knows which file and line it
// stands at, and writes blank lines or a line marker to keep the input's
// numbering. It owns its descriptor's buffer and the history position of its
// last placing; it reads the line history and lineno, never changes them.
#ifndef ZK_CMD_CC_ZKCPP_OUTPUT_H
#define ZK_CMD_CC_ZKCPP_OUTPUT_H

#include "cc.h"
#include "lex.h"
#include "zkcpp-expander.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zk::zkcpp {

class Output {
public:
  // The scanner writes the top-level text here; an argument's text has its
  // own sink.
  static constexpr bool kTop = true;

  int fd = 1;
  bool failed = false;      // a write failed; the rest is dropped
  int error = 0;            // errno of the write that failed
  std::vector<char> pragma; // a #pragma line being passed on, kept while the directive reads it

  void flush();

  void put(int c) {
    if (n_ < static_cast<int>(sizeof buf_)) [[likely]] {
      buf_[n_++] = static_cast<char>(c);
      if (c == '\n') {
        end_line();
      } else {
        bol_ = false;
      }
      return;
    }
    put_slow(c);
  }
  // The run of bytes of class k (never a newline) that comes next in the
  // input buffer, at most max of them, copied while the window has room;
  // returns its length. Inline, as copy_run is.
  ZK_RUN_INLINE int32 put_run(uint8_t k, int32 max = INT32_MAX) {
    int32 room = static_cast<int32>(sizeof buf_) - n_;
    int32 got = zk::cc::copy_run(k, buf_ + n_, max < room ? max : room);
    n_ += got;
    if (got > 0) bol_ = false;
    return got;
  }
  void puts(const char *s) {
    while (*s) put(*s++);
  }
  // A name of k bytes (s[k] need not be a NUL), copied whole while it
  // fits; whether it is painted matters only to text that is read again.
  void put_name(const char *s, size_t k, bool /*painted*/) {
    if (k == 0) return;
    if (k <= sizeof buf_ - static_cast<size_t>(n_)) {
      copy_bytes(buf_ + n_, s, k);
      n_ += static_cast<int>(k);
      bol_ = false;
      return;
    }
    for (size_t i = 0; i < k; i++) put(s[i]);
  }
  // Text already read once that holds no newline (settled argument text),
  // copied as it stands.
  void put_text(const char *s, int32 k) {
    if (k <= static_cast<int32>(sizeof buf_) - n_) {
      copy_bytes(buf_ + n_, s, static_cast<size_t>(k));
      n_ += k;
      if (k > 0) bol_ = false;
      return;
    }
    for (int32 i = 0; i < k; i++) put(s[i]);
  }
  // A settled result of an expansion (see Settled): its text as it stands.
  void put_result(const Settled &r) { put_text(r.text, r.len); }
  // What only text read again needs to know (see ArgText).
  void open() {}
  // The last byte written, to tell whether the next would join it.
  int last() const { return n_ > 0 ? buf_[n_ - 1] & 0xFF : last_; }
  bool at_bol() const { return bol_; }

  // Before anything that starts an output line, blank or not: brings the
  // output to the file and line of input line l.
  void sync(int32 l) {
    if (bol_ && !synced_) place(l);
  }
  // The end of an output line; one standing alone is input line lineno - 1,
  // as reading the newline has counted it.
  void newline() {
    sync(lineno - 1);
    put('\n');
  }

private:
  // A newline has been written.
  void end_line() {
    if (line_ < INT32_MAX) line_++; // past the int range, lines stay at its end
    bol_ = true;
    synced_ = false;
  }
  [[gnu::noinline]] void put_slow(int c);
  [[gnu::noinline]] void place(int32 l);
  [[gnu::noinline]] void place_at(int32 l);
  bool history_seen(int32 l) const;
  int32 line_seen(int32 l) const;

  char buf_[65536]; // written out when full: few writes for a large output
  int n_ = 0;
  int last_ = '\n'; // the last byte of what has been flushed
  bool bol_ = true;
  bool synced_ = false; // the line begun is placed: text read on for it belongs to it
  const char *file_ = nullptr;
  int32 line_ = 0;
  // The line history and position at the last placing.
  const Hist *seen_ = nullptr;
  int32 seen_line_ = 0, seen_offset_ = 0, seen_in_ = 0, seen_at_ = 0;
};

} // namespace zk::zkcpp

#endif
