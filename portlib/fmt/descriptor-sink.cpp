// The descriptor sink: a caller's buffer emptied into a file descriptor.
#include <portlib/fmt.h>

#include <cstddef>
#include <cstdint>

// The record's fields in their fixed order, with the described widths.
// (va_list makes Fmt formally non-standard-layout in C++; GCC lays it out as
// the C compiler does, so offsetof is meaningful here.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define ZK_BEFORE(a, b) static_assert(offsetof(Fmt, a) < offsetof(Fmt, b), #a " before " #b)
ZK_BEFORE(runes, start);
ZK_BEFORE(start, to);
ZK_BEFORE(to, stop);
ZK_BEFORE(stop, flush);
ZK_BEFORE(flush, farg);
ZK_BEFORE(farg, nfmt);
ZK_BEFORE(nfmt, args);
ZK_BEFORE(args, r);
ZK_BEFORE(r, width);
ZK_BEFORE(width, prec);
ZK_BEFORE(prec, flags);
ZK_BEFORE(flags, decimal);
ZK_BEFORE(decimal, thousands);
ZK_BEFORE(thousands, grouping);
#undef ZK_BEFORE
static_assert(offsetof(Fmt, runes) == 0 && sizeof(Fmt::runes) == 1);
static_assert(sizeof(Fmt::farg) == sizeof(void *));
static_assert(sizeof(Fmt::nfmt) == 4 && sizeof(Fmt::r) == 4 && sizeof(Fmt::width) == 4 &&
              sizeof(Fmt::prec) == 4 && sizeof(Fmt::flags) == 4);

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
