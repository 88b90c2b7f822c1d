// String sink: formatted output into a heap block that doubles when full.
#include "fmt-engine.h"

#include <portlib/fmt.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uintptr_t kFirstBlock = 32;

// Releases the block of a sink whose growth failed; the sink is dead from
// then on.
int kill_sink(Fmt *f) {
  std::free(f->start);
  f->start = f->to = f->stop = nullptr;
  f->farg = nullptr;
  return 0;
}

// The string sink's flush: doubles the block, keeping its contents and the
// write position. A failed resize kills the sink: the block is released and
// every later flush fails at once.
int fmtStrFlush(Fmt *f) {
  if (f->start == nullptr) return 0;
  auto cur = reinterpret_cast<uintptr_t>(f->farg);
  // A size that no longer doubles counts as a failed resize: realloc(p, 0)
  // would release the block behind our back.
  if (cur > UINTPTR_MAX / 2) return kill_sink(f);
  uintptr_t size = cur * 2;
  size_t used = static_cast<char *>(f->to) - static_cast<char *>(f->start);
  void *p = std::realloc(f->start, size);
  if (p == nullptr) return kill_sink(f);
  auto block = static_cast<char *>(p);
  f->start = block;
  f->to = block + used;
  // The last byte stays outside the window for fmtstrflush's NUL.
  f->stop = block + size - 1;
  f->farg = reinterpret_cast<void *>(size);
  return 1;
}

} // namespace

extern "C" int fmtstrinit(Fmt *f) {
  auto block = static_cast<char *>(std::malloc(kFirstBlock));
  if (block == nullptr) {
    std::memset(f, 0, sizeof *f);
    return -1;
  }
  // Field by field: clearing the whole record first becomes a string store
  // whose start-up costs more than formatting a short number.
  f->runes = 0;
  f->start = f->to = block;
  f->stop = block + kFirstBlock - 1;
  f->flush = fmtStrFlush;
  f->farg = reinterpret_cast<void *>(kFirstBlock);
  f->nfmt = 0;
  std::memset(&f->args, 0, sizeof f->args);
  f->r = 0;
  f->width = 0;
  f->prec = 0;
  f->flags = 0;
  zk::fmt::detail::locale_init(f, nullptr, nullptr, nullptr);
  return 0;
}
