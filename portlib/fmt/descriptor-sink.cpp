// The descriptor sink: a caller's buffer emptied into a file descriptor.
#include <portlib/fmt.h>

#include <cstdint>

extern "C" int fmtfdinit(Fmt *f, int fd, char *buf, int size) {
  f->runes = 0;
  f->start = buf;
  f->to = buf;
  f->stop = buf + size;
  f->flush = __fmtFdFlush;
  f->farg = reinterpret_cast<void *>(static_cast<std::intptr_t>(fd));
  f->nfmt = 0;
  f->flags = 0;
  fmtlocaleinit(f, nullptr, nullptr, nullptr);
  return 0;
}

extern "C" int fmtfdflush(Fmt *f) {
  if (__fmtFdFlush(f) <= 0) return -1;
  return f->nfmt;
}
