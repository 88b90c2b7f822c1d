// nulldir: the no-change pattern of a Dir.
#include <portlib/portlib.h>

#include <cstddef>
#include <cstring>

// The record's layout is shared with C callers: fields in this order and of
// these widths.
static_assert(sizeof(Qid::path) == 8 && sizeof(Qid::vers) == 4 && sizeof(Qid::type) == 1);
static_assert(offsetof(Qid, path) < offsetof(Qid, vers) && offsetof(Qid, vers) < offsetof(Qid, type));
static_assert(sizeof(Dir::type) == 2 && sizeof(Dir::dev) == 4 && sizeof(Dir::mode) == 4 &&
              sizeof(Dir::atime) == 4 && sizeof(Dir::mtime) == 4 && sizeof(Dir::length) == 8 &&
              sizeof(Dir::uidnum) == 4 && sizeof(Dir::gidnum) == 4 && sizeof(Dir::muidnum) == 4);
static_assert(offsetof(Dir, type) < offsetof(Dir, dev) && offsetof(Dir, dev) < offsetof(Dir, qid) &&
              offsetof(Dir, qid) < offsetof(Dir, mode) && offsetof(Dir, mode) < offsetof(Dir, atime) &&
              offsetof(Dir, atime) < offsetof(Dir, mtime) && offsetof(Dir, mtime) < offsetof(Dir, length) &&
              offsetof(Dir, length) < offsetof(Dir, name) && offsetof(Dir, name) < offsetof(Dir, uid) &&
              offsetof(Dir, uid) < offsetof(Dir, gid) && offsetof(Dir, gid) < offsetof(Dir, muid) &&
              offsetof(Dir, muid) < offsetof(Dir, uidnum) && offsetof(Dir, uidnum) < offsetof(Dir, gidnum) &&
              offsetof(Dir, gidnum) < offsetof(Dir, muidnum) && offsetof(Dir, muidnum) < offsetof(Dir, ext));

namespace {
char kNoText[] = "";
}

extern "C" void nulldir(Dir *d) {
  std::memset(d, 0xFF, sizeof *d);
  d->name = d->uid = d->gid = d->muid = kNoText;
  // No update reads ext, but a pointer of all ones would be a trap for
  // anyone who prints the record.
  d->ext = kNoText;
}
