// Set-up and tear-down of a stream: Binit, Bopen, Bterm, Bfildes.
#include <bufferedio/biobuf.h>

#include "stream.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t align_up(size_t n, size_t a) {
  return (n + a - 1) / a * a;
}

// The record is shared with C callers: its layout is fixed field by field.
constexpr size_t kOffsetAt = align_up(7 * sizeof(int), alignof(vlong));
constexpr size_t kBbufAt = align_up(kOffsetAt + sizeof(vlong) + sizeof(int), alignof(uchar *));
static_assert(sizeof(int) == 4);
static_assert(offsetof(Biobuf, icount) == 0 && offsetof(Biobuf, ocount) == 4 &&
              offsetof(Biobuf, rdline) == 8 && offsetof(Biobuf, runesize) == 12 &&
              offsetof(Biobuf, state) == 16 && offsetof(Biobuf, fid) == 20 && offsetof(Biobuf, flag) == 24);
static_assert(offsetof(Biobuf, offset) == kOffsetAt && sizeof(vlong) == 8);
static_assert(offsetof(Biobuf, bsize) == kOffsetAt + 8);
static_assert(offsetof(Biobuf, bbuf) == kBbufAt && offsetof(Biobuf, ebuf) == kBbufAt + sizeof(uchar *) &&
              offsetof(Biobuf, gbuf) == kBbufAt + 2 * sizeof(uchar *));
static_assert(offsetof(Biobuf, b) == kBbufAt + 3 * sizeof(uchar *) && sizeof(Biobuf::b) == 8196);
static_assert(sizeof(Biobuf) == align_up(offsetof(Biobuf, b) + 8196, alignof(Biobuf)));
static_assert(int(Bungetsize) == int(UTFmax) && Bsize == 8192 && Bmagic == 3227993);
static_assert(Beof == -1 && Bbad == -2 && Binactive == 0 && Bractive == 1 && Bwactive == 2 && Bracteof == 3 &&
              Bend == 4);

} // namespace

extern "C" int Binit(Biobuf *bp, int fd, int mode) {
  // Exactly the two modes: flag bits such as O_APPEND belong to open, not here.
  int state = mode == O_RDONLY ? Bractive : mode == O_WRONLY ? Bwactive : Binactive;
  bp->state = state;
  bp->fid = fd;
  bp->flag = 0;
  bp->rdline = 0;
  bp->runesize = 0;
  // A descriptor without a position (a pipe) counts from 0.
  vlong pos = lseek64(fd, 0, SEEK_CUR);
  bp->offset = pos < 0 ? 0 : pos;
  bp->bsize = Bsize;
  bp->bbuf = bp->b + Bungetsize;
  bp->ebuf = bp->bbuf + Bsize;
  bp->gbuf = bp->ebuf;
  bp->icount = 0;
  bp->ocount = state == Bwactive ? -Bsize : 0;
  // The first refill copies the buffer's last bytes into the push-back room:
  // let them be defined.
  std::memset(bp->b, 0, Bungetsize);
  std::memset(bp->ebuf - Bungetsize, 0, Bungetsize);
  // A refused mode leaves a whole record in the inactive state, so that every
  // later call on it returns Beof instead of reading what the record held.
  return state == Binactive ? Beof : 0;
}

extern "C" Biobuf *Bopen(const char *name, int mode) {
  int fd;
  switch (mode) {
  case O_RDONLY:
    fd = open(name, O_RDONLY | O_CLOEXEC);
    break;
  case O_WRONLY:
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    break;
  default:
    return nullptr;
  }
  if (fd < 0) return nullptr;
  auto *bp = static_cast<Biobuf *>(std::malloc(sizeof(Biobuf)));
  if (bp == nullptr) {
    close(fd);
    return nullptr;
  }
  Binit(bp, fd, mode);
  bp->flag = Bmagic;
  return bp;
}

extern "C" int Bterm(Biobuf *bp) {
  int r = 0;
  if (bp->state == Bwactive) r = Bflush(bp);
  if (bp->flag & zk::bufferedio::detail::kOutputLost) r = Beof;
  if ((bp->flag & ~zk::bufferedio::detail::kOutputLost) == Bmagic) {
    if (close(bp->fid) < 0) r = Beof;
    std::free(bp);
    return r;
  }
  bp->state = Binactive;
  bp->icount = 0;
  bp->ocount = 0;
  return r;
}

extern "C" int Bfildes(Biobuf *bp) {
  return bp->fid;
}
