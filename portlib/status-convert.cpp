// Status conversion: fills a Dir from a status record, texts after it.
#include "status-convert.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>

namespace {

// Largest scratch area the account lookups may ask for before we give up and
// fall back to the number.
constexpr size_t kScratchMax = 1 << 20;

// Scratch space for the re-entrant lookups: the stack first, the heap only
// for entries that do not fit.
struct Scratch {
  char local[1024];
  char *buf = local;
  size_t size = sizeof local;

  Scratch() = default;
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  ~Scratch() {
    if (buf != local) std::free(buf);
  }

  // Doubles the area; false when it may not or cannot grow.
  bool grow() {
    if (size >= kScratchMax) return false;
    void *p = std::malloc(size * 2);
    if (p == nullptr) return false;
    if (buf != local) std::free(buf);
    buf = static_cast<char *>(p);
    size *= 2;
    return true;
  }
};

// Decimal text of an id, for owners without an entry.
struct Number {
  char text[24];
  explicit Number(unsigned long long v) { *std::to_chars(text, text + sizeof text - 1, v).ptr = 0; }
};

// Account name of uid in scratch, or null when there is none.
const char *user_name(uid_t uid, Scratch &s) {
  passwd pw, *res = nullptr;
  for (;;) {
    int err = getpwuid_r(uid, &pw, s.buf, s.size, &res);
    if (err == ERANGE && s.grow()) continue;
    return err == 0 && res != nullptr ? res->pw_name : nullptr;
  }
}

// Group name of gid in scratch, or null when there is none.
const char *group_name(gid_t gid, Scratch &s) {
  group gr, *res = nullptr;
  for (;;) {
    int err = getgrgid_r(gid, &gr, s.buf, s.size, &res);
    if (err == ERANGE && s.grow()) continue;
    return err == 0 && res != nullptr ? res->gr_name : nullptr;
  }
}

// The last element of a path name as a (pointer, length) pair; see the header.
void last_element(const char *name, const char **elem, size_t *len) {
  if (name == nullptr) {
    *elem = "";
    *len = 0;
    return;
  }
  size_t end = std::strlen(name);
  while (end > 1 && name[end - 1] == '/') end--;
  if (end == 1 && name[0] == '/') {
    *elem = name;
    *len = 1;
    return;
  }
  size_t begin = end;
  while (begin > 0 && name[begin - 1] != '/') begin--;
  *elem = name + begin;
  *len = end - begin;
}

// Counts texts in the first pass and copies them in the second.
class Texts {
public:
  Texts(char **str, char *estr) : str_(str), estr_(estr) {}

  int need() const { return need_; }

  // Places len bytes of s and a NUL: returns the copy, null in the counting
  // pass. A copy that does not fit is cut before a whole character.
  char *put(const char *s, size_t len) {
    need_ += static_cast<int>(len + 1);
    if (str_ == nullptr || *str_ == nullptr) return nullptr;
    char *to = *str_;
    if (to >= estr_) return const_cast<char *>(kEmpty);
    size_t room = static_cast<size_t>(estr_ - to) - 1;
    size_t n = len;
    if (n > room) {
      n = room;
      while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) n--;
    }
    std::memcpy(to, s, n);
    to[n] = 0;
    *str_ = to + n + 1;
    return to;
  }
  char *put(const char *s) { return put(s, std::strlen(s)); }

private:
  static constexpr const char *kEmpty = "";
  char **str_;
  char *estr_;
  int need_ = 0;
};

} // namespace

extern "C" int _zkdir(const struct stat64 *st1, const struct stat64 *st2, const char *name, Dir *d,
                      char **str, char *estr) {
  const struct stat64 *st = st2 != nullptr ? st2 : st1;
  Texts texts(str, estr);
  Scratch scratch;

  const char *elem;
  size_t elen;
  last_element(name, &elem, &elen);
  char *dname = texts.put(elem, elen);

  Number uidnum(st->st_uid);
  const char *uname = user_name(st->st_uid, scratch);
  char *duid = texts.put(uname != nullptr ? uname : uidnum.text);

  Number gidnum(st->st_gid);
  const char *gname = group_name(st->st_gid, scratch);
  char *dgid = texts.put(gname != nullptr ? gname : gidnum.text);

  char *dext = texts.put("", 0);

  if (d != nullptr) {
    bool dir = S_ISDIR(st->st_mode);
    d->type = 0;
    d->dev = static_cast<uint>(st->st_dev);
    d->qid.path = static_cast<uvlong>(st->st_ino);
    d->qid.vers = static_cast<ulong>(st->st_mtime);
    d->qid.type = dir ? kQidDirBit : 0;
    d->mode = (st->st_mode & 0777) | (dir ? kDirModeBit : 0);
    d->atime = static_cast<ulong>(st->st_atime);
    d->mtime = static_cast<ulong>(st->st_mtime);
    d->length = static_cast<vlong>(st->st_size);
    d->uidnum = static_cast<ulong>(st->st_uid);
    d->gidnum = static_cast<ulong>(st->st_gid);
    d->muidnum = d->uidnum;
    if (dname != nullptr) {
      d->name = dname;
      d->uid = duid;
      d->gid = dgid;
      d->muid = duid;
      d->ext = dext;
    }
  }
  return texts.need();
}
