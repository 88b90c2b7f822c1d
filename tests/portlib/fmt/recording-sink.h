// A test sink over a small window whose flush keeps what it empties out, and
// can be told to fail.
#pragma once

#include <portlib/fmt.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace zk::test {

template <class Unit> struct RecordingSink {
  using Text = std::conditional_t<sizeof(Unit) == sizeof(Rune), std::u32string, std::string>;

  // Set up before any output: f.flush finds the sink through farg.
  explicit RecordingSink(int units) : window(units) {
    std::memset(&f, 0, sizeof f);
    f.runes = sizeof(Unit) == sizeof(Rune);
    f.start = f.to = window.data();
    f.stop = window.data() + units;
    f.flush = flush;
    f.farg = this;
    fmtlocaleinit(&f, nullptr, nullptr, nullptr);
  }
  RecordingSink(const RecordingSink &) = delete;

  // Pretends k units were already written.
  void prefill(int k) {
    f.to = static_cast<Unit *>(f.to) + k;
    f.nfmt += k;
  }
  // Everything written: what was flushed plus what is still in the window.
  Text all() const { return flushed + text(window.data(), static_cast<const Unit *>(f.to)); }

  static int flush(Fmt *f) {
    auto *s = static_cast<RecordingSink *>(f->farg);
    s->flushes++;
    if (s->refuse) return 0;
    s->flushed += text(static_cast<const Unit *>(f->start), static_cast<const Unit *>(f->to));
    f->to = f->start;
    return 1;
  }

  static Text text(const Unit *b, const Unit *e) {
    Text t;
    for (; b < e; b++) t += static_cast<typename Text::value_type>(*b);
    return t;
  }

  Fmt f;
  std::vector<Unit> window;
  Text flushed;
  int flushes = 0;
  bool refuse = false;
};

} // namespace zk::test
