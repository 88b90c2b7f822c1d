// String sink: formatted output into a heap block that doubles when full.
#include <portlib/fmt.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uintptr_t kFirstBlock = 32;

// The string sink's flush: doubles the block, keeping its contents and the
// write position. A failed resize kills the sink: the block is released and
// every later flush fails at once.
int fmtStrFlush(Fmt *f) {
  if (f->start == nullptr) return 0;
  auto size = reinterpret_cast<uintptr_t>(f->farg) * 2;
  size_t used = static_cast<char *>(f->to) - static_cast<char *>(f->start);
  auto block = static_cast<char *>(std::realloc(f->start, size));
  if (block == nullptr) {
    std::free(f->start);
    f->start = f->to = f->stop = nullptr;
    f->farg = nullptr;
    return 0;
  }
  f->start = block;
  f->to = block + used;
  // The last byte stays outside the window for fmtstrflush's NUL.
  f->stop = block + size - 1;
  f->farg = reinterpret_cast<void *>(size);
  return 1;
}

} // namespace

extern "C" int fmtstrinit(Fmt *f) {
  std::memset(f, 0, sizeof *f);
  auto block = static_cast<char *>(std::malloc(kFirstBlock));
  if (block == nullptr) return -1;
  f->start = f->to = block;
  f->stop = block + kFirstBlock - 1;
  f->flush = fmtStrFlush;
  f->farg = reinterpret_cast<void *>(kFirstBlock);
  f->nfmt = 0;
  fmtlocaleinit(f, nullptr, nullptr, nullptr);
  return 0;
}
