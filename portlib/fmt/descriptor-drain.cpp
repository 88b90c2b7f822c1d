// __fmtFdFlush: writes a descriptor sink's window out and resets it.
#include <portlib/fmt.h>

#include <cstdint>
#include <unistd.h>

extern "C" int __fmtFdFlush(Fmt *f) {
  // A window of no room can never take a unit: fail, so that output printed
  // into it is reported lost (also by the finish) rather than dropped.
  if (f->stop == f->start) return 0;
  auto n = static_cast<char *>(f->to) - static_cast<char *>(f->start);
  if (n != 0) {
    int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(f->farg));
    // A short write counts as a failure and is not retried; the window stays
    // as it was, so a later flush offers the same bytes again.
    if (write(fd, f->start, static_cast<std::size_t>(n)) != n) return 0;
  }
  f->to = f->start;
  return 1;
}
