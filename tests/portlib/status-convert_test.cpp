// _zkdir: what each Dir field holds, the two passes agreeing, and a string
// area that turns out too small.
#include "status-convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

// The account lookups (status-convert_test.cmake wraps them): the C library
// answers, unless a test makes every entry need `lookup_needs` bytes of
// scratch (-1: more than any area). The sizes asked are kept in order.
long lookup_needs = 0;
std::vector<size_t> lookup_sizes;

template <typename Entry, typename Id, typename Real>
int lookup(Real real, Id id, Entry *e, char *buf, size_t size, Entry **res) {
  lookup_sizes.push_back(size);
  std::memset(buf, '#', size); // the C library may use all of it
  if (lookup_sizes.size() > 64) return EIO; // a wrong variant must not loop forever
  if (lookup_needs < 0 || size < static_cast<size_t>(lookup_needs)) {
    *res = nullptr;
    return ERANGE;
  }
  return real(id, e, buf, size, res);
}

extern "C" int __real_getpwuid_r(uid_t, passwd *, char *, size_t, passwd **);
extern "C" int __real_getgrgid_r(gid_t, group *, char *, size_t, group **);
extern "C" int __wrap_getpwuid_r(uid_t id, passwd *e, char *buf, size_t size, passwd **res) {
  return lookup(__real_getpwuid_r, id, e, buf, size, res);
}
extern "C" int __wrap_getgrgid_r(gid_t id, group *e, char *buf, size_t size, group **res) {
  return lookup(__real_getgrgid_r, id, e, buf, size, res);
}

namespace {

// A uid and gid that no account database here knows.
constexpr uid_t kNoSuchId = 3999999;

struct stat64 regular_file() {
  struct stat64 st;
  std::memset(&st, 0, sizeof st);
  st.st_mode = S_IFREG | 04751;
  st.st_ino = 0x123456789ull;
  st.st_dev = 0x801;
  st.st_size = 0x100000005ll;
  st.st_atime = 1000;
  st.st_mtime = 2000;
  st.st_uid = kNoSuchId;
  st.st_gid = kNoSuchId;
  return st;
}

// Runs both passes into one exactly sized block, as dirfstat does.
struct Converted {
  std::unique_ptr<char[]> block;
  Dir *d;
  int nstr;
};

Converted convert(const struct stat64 &st, const char *name) {
  Converted c;
  c.nstr = _zkdir(&st, &st, name, nullptr, nullptr, nullptr);
  c.block = std::make_unique<char[]>(sizeof(Dir) + c.nstr);
  c.d = reinterpret_cast<Dir *>(c.block.get());
  std::memset(c.d, 0, sizeof(Dir));
  char *str = c.block.get() + sizeof(Dir);
  EXPECT_EQ(_zkdir(&st, &st, name, c.d, &str, str + c.nstr), c.nstr);
  EXPECT_EQ(str, c.block.get() + sizeof(Dir) + c.nstr)
      << "the second pass fills exactly what the first counted";
  // What it counts is the texts and their NULs (muid shares the owner's text).
  std::size_t texts = 0;
  for (const char *t : {c.d->name, c.d->uid, c.d->gid, c.d->ext}) texts += std::strlen(t) + 1;
  EXPECT_EQ(static_cast<std::size_t>(c.nstr), texts);
  return c;
}

TEST(StatusConvert, FillsEveryField) {
  struct stat64 st = regular_file();
  Converted c = convert(st, "/dev/fd/7");
  const Dir &d = *c.d;
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.dev, 0x801u);
  EXPECT_EQ(d.qid.path, 0x123456789ull);
  EXPECT_EQ(d.qid.vers, 2000u);
  EXPECT_EQ(d.qid.type, 0);
  EXPECT_EQ(d.mode, 0751u);
  EXPECT_EQ(d.atime, 1000u);
  EXPECT_EQ(d.mtime, 2000u);
  EXPECT_EQ(d.length, 0x100000005ll);
  EXPECT_STREQ(d.name, "7");
  EXPECT_STREQ(d.uid, "3999999"); // no entry: the number
  EXPECT_STREQ(d.gid, "3999999");
  EXPECT_STREQ(d.muid, "3999999");
  EXPECT_STREQ(d.ext, "");
  EXPECT_EQ(d.uidnum, kNoSuchId);
  EXPECT_EQ(d.gidnum, kNoSuchId);
  EXPECT_EQ(d.muidnum, kNoSuchId);
}

// st1 is the status of a link itself, st2 that of the file it leads to:
// every field comes from st2, and from st1 only when st2 is null.
TEST(StatusConvert, ConvertsTheStatusOfWhatANameLeadsTo) {
  struct stat64 link = regular_file();
  link.st_mode = S_IFLNK | 0777;
  link.st_ino = 11;
  link.st_size = 9;
  link.st_mtime = 3000;
  struct stat64 target = regular_file();
  target.st_mode = S_IFDIR | 0700;
  for (const struct stat64 *st2 :
       {static_cast<const struct stat64 *>(&target), static_cast<const struct stat64 *>(nullptr)}) {
    const struct stat64 &from = st2 != nullptr ? target : link;
    int nstr = _zkdir(&link, st2, "l", nullptr, nullptr, nullptr);
    auto block = std::make_unique<char[]>(sizeof(Dir) + nstr);
    Dir *d = reinterpret_cast<Dir *>(block.get());
    char *str = block.get() + sizeof(Dir);
    EXPECT_EQ(_zkdir(&link, st2, "l", d, &str, str + nstr), nstr);
    EXPECT_EQ(d->qid.path, static_cast<uvlong>(from.st_ino));
    EXPECT_EQ(d->length, static_cast<vlong>(from.st_size));
    EXPECT_EQ(d->mtime, static_cast<ulong>(from.st_mtime));
    EXPECT_EQ(d->mode & 0777, from.st_mode & 0777);
    EXPECT_EQ((d->mode & kDirModeBit) != 0, S_ISDIR(from.st_mode));
  }
}

// The names of our own user and group as the account database gives them,
// or their numbers where it has no entry.
std::string own_user() {
  char buf[16384];
  passwd pw, *res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res != nullptr) return res->pw_name;
  return std::to_string(getuid());
}
std::string own_group() {
  char buf[16384];
  group gr, *res = nullptr;
  if (getgrgid_r(getgid(), &gr, buf, sizeof buf, &res) == 0 && res != nullptr) return res->gr_name;
  return std::to_string(getgid());
}

TEST(StatusConvert, MarksDirectoriesAndNamesKnownOwners) {
  struct stat64 st = regular_file();
  st.st_mode = S_IFDIR | 0755;
  st.st_uid = getuid();
  st.st_gid = getgid();
  Converted c = convert(st, "a/b/");
  EXPECT_EQ(c.d->mode, 0x80000000u | 0755u);
  EXPECT_EQ(c.d->qid.type, 0x80);
  EXPECT_STREQ(c.d->name, "b");
  EXPECT_EQ(c.d->uid, own_user());
  EXPECT_EQ(c.d->gid, own_group());
  EXPECT_EQ(c.d->muid, own_user());
}

// An entry that needs more room than the first area is still found: the area
// doubles until the entry fits, and a lookup that never fits gives up and
// leaves the number.
TEST(StatusConvert, LookupsGrowTheirAreaUntilTheEntryFits) {
  const std::string user = own_user(), group = own_group();
  struct stat64 st = regular_file();
  st.st_uid = getuid();
  st.st_gid = getgid();
  for (long needs : {5000L, 70000L}) {
    SCOPED_TRACE(needs);
    lookup_needs = needs;
    lookup_sizes.clear();
    Converted c = convert(st, "f");
    EXPECT_EQ(c.d->uid, user);
    EXPECT_EQ(c.d->gid, group);
    // Each area too small is followed by one twice its size; the first that
    // fits ends the lookup.
    ASSERT_FALSE(lookup_sizes.empty());
    EXPECT_LT(lookup_sizes.front(), static_cast<size_t>(needs));
    EXPECT_GE(lookup_sizes.back(), static_cast<size_t>(needs));
    for (size_t i = 1; i < lookup_sizes.size(); i++) {
      if (lookup_sizes[i - 1] < static_cast<size_t>(needs)) {
        EXPECT_EQ(lookup_sizes[i], 2 * lookup_sizes[i - 1]) << i;
      } else {
        EXPECT_LE(lookup_sizes[i], lookup_sizes[i - 1]) << i; // a new lookup, not a larger area
      }
    }
  }
  lookup_needs = -1;
  lookup_sizes.clear();
  Converted c = convert(st, "f");
  EXPECT_EQ(c.d->uid, std::to_string(getuid()));
  EXPECT_EQ(c.d->gid, std::to_string(getgid()));
  // It gives up only well past any real entry, and never asks for an area
  // larger than 1 MiB.
  EXPECT_GE(lookup_sizes.back(), size_t{1} << 16);
  EXPECT_LE(*std::max_element(lookup_sizes.begin(), lookup_sizes.end()), size_t{1} << 20);
  for (size_t i = 1; i < lookup_sizes.size(); i++) {
    if (lookup_sizes[i - 1] < (size_t{1} << 16)) {
      EXPECT_EQ(lookup_sizes[i], 2 * lookup_sizes[i - 1]) << i;
    }
  }
  lookup_needs = 0;
}

TEST(StatusConvert, NameIsTheLastElement) {
  struct Case {
    const char *name, *elem;
  } const cases[] = {
      {"/dev/fd/12", "12"}, {"plain", "plain"}, {"a/b//", "b"}, {"/", "/"},
      {"///", "/"},         {"", ""},           {nullptr, ""},
  };
  for (const auto &k : cases) {
    struct stat64 st = regular_file();
    EXPECT_STREQ(convert(st, k.name).d->name, k.elem) << (k.name ? k.name : "null");
  }
}

// If the texts grew between the passes, the second pass still stays inside
// [str, estr): texts are cut at a character boundary or left empty.
TEST(StatusConvert, StaysInsideATooSmallStringArea) {
  struct stat64 st = regular_file();
  // The name comes first; it keeps the longest run of whole characters that
  // leaves room for its NUL.
  for (std::string elem : {"ab\xC3\xA9", "\xC3\xA9" "ab"}) {
    for (int room = 0; room <= 12; room++) {
      SCOPED_TRACE(testing::PrintToString(elem) + " room " + std::to_string(room));
      auto area = std::make_unique<char[]>(room + 1);
      area[room] = '#';
      Dir d;
      std::memset(&d, 0, sizeof d);
      char *str = area.get();
      _zkdir(&st, &st, ("x/" + elem).c_str(), &d, &str, area.get() + room);
      EXPECT_LE(str, area.get() + room);
      EXPECT_EQ(area[room], '#');
      for (const char *text : {d.name, d.uid, d.gid, d.ext}) ASSERT_NE(text, nullptr);
      std::size_t want = 0;
      for (std::size_t k = 1; k <= elem.size(); k++) {
        bool boundary = k == elem.size() || (static_cast<unsigned char>(elem[k]) & 0xC0) != 0x80;
        if (boundary && static_cast<int>(k) + 1 <= room) want = k;
      }
      EXPECT_EQ(std::string(d.name), elem.substr(0, want));
    }
  }
}

} // namespace
