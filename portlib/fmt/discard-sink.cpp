// Discard sink: a small rune window whose contents nobody reads.
#include <portlib/fmt.h>

#include <cstring>

namespace {

constexpr int kScratchRunes = 32;

// One area per thread serves the discard sinks of that thread: what is
// written there is never read, so the sinks of one thread may overwrite each
// other freely, while sinks of different threads never write the same bytes.
thread_local Rune scratch[kScratchRunes];

} // namespace

extern "C" int fmtnullinit(Fmt *f) {
  std::memset(f, 0, sizeof *f);
  f->runes = 1;
  f->start = f->to = scratch;
  f->stop = scratch + kScratchRunes;
  f->flush = __fmtnullflush;
  fmtlocaleinit(f, nullptr, nullptr, nullptr);
  return 0;
}

// Empties the window and restarts the count, but reports failure: output
// fits while it is at most kScratchRunes runes.
extern "C" int __fmtnullflush(Fmt *f) {
  f->to = f->start;
  f->nfmt = 0;
  return 0;
}
