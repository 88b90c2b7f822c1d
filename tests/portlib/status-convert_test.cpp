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

// Lookups whose scratch area is smaller than this many bytes fail with
// ERANGE, as for an account entry that large (0: never).
size_t entry_size = 0;
size_t largest_area = 0;

extern "C" int __real_getpwuid_r(uid_t, passwd *, char *, size_t, passwd **);
extern "C" int __real_getgrgid_r(gid_t, group *, char *, size_t, group **);

extern "C" int __wrap_getpwuid_r(uid_t uid, passwd *pw, char *buf, size_t n, passwd **res) {
  largest_area = std::max(largest_area, n);
  if (n < entry_size) return *res = nullptr, ERANGE;
  return __real_getpwuid_r(uid, pw, buf, n, res);
}

extern "C" int __wrap_getgrgid_r(gid_t gid, group *gr, char *buf, size_t n, group **res) {
  largest_area = std::max(largest_area, n);
  if (n < entry_size) return *res = nullptr, ERANGE;
  return __real_getgrgid_r(gid, gr, buf, n, res);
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

TEST(StatusConvert, MarksDirectoriesAndNamesKnownOwners) {
  struct stat64 st = regular_file();
  st.st_mode = S_IFDIR | 0755;
  st.st_uid = getuid();
  Converted c = convert(st, "a/b/");
  EXPECT_EQ(c.d->mode, 0x80000000u | 0755u);
  EXPECT_EQ(c.d->qid.type, 0x80);
  EXPECT_STREQ(c.d->name, "b");
  char buf[4096];
  passwd pw, *res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res != nullptr)
    EXPECT_STREQ(c.d->uid, res->pw_name);
  else
    EXPECT_EQ(c.d->uid, std::to_string(getuid()));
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
  for (int room = 0; room <= 12; room++) {
    auto area = std::make_unique<char[]>(room + 1);
    area[room] = '#';
    Dir d;
    std::memset(&d, 0, sizeof d);
    char *str = area.get();
    _zkdir(&st, &st, "x/ab\xC3\xA9", &d, &str, area.get() + room);
    EXPECT_LE(str, area.get() + room);
    EXPECT_EQ(area[room], '#') << room;
    for (const char *text : {d.name, d.uid, d.gid, d.ext}) ASSERT_NE(text, nullptr);
    std::string name = d.name;
    EXPECT_EQ(std::string("ab\xC3\xA9").compare(0, name.size(), name), 0) << room;
    EXPECT_NE(name.size(), 3u) << "never half of the e acute";
  }
}

// An entry too large for the first scratch area is looked up again in a
// larger one; one that fits no area up to 1 MiB gives the number.
TEST(StatusConvert, LooksUpLargeAccountEntriesInALargerArea) {
  char buf[4096];
  passwd pw, *pres = nullptr;
  group gr, *gres = nullptr;
  ASSERT_EQ(__real_getpwuid_r(getuid(), &pw, buf, sizeof buf, &pres), 0);
  std::string user = pres != nullptr ? pres->pw_name : std::to_string(getuid());
  ASSERT_EQ(__real_getgrgid_r(getgid(), &gr, buf, sizeof buf, &gres), 0);
  std::string grp = gres != nullptr ? gres->gr_name : std::to_string(getgid());
  struct Case {
    const char *name;
    size_t entry;
    std::string uid, gid;
  } const cases[] = {
      {"grows twice", 4000, user, grp},
      {"fits no area", (size_t{1} << 20) + 1, std::to_string(getuid()), std::to_string(getgid())},
  };
  for (const Case &c : cases) {
    struct stat64 st = regular_file();
    st.st_uid = getuid();
    st.st_gid = getgid();
    entry_size = c.entry;
    largest_area = 0;
    Converted d = convert(st, "f");
    entry_size = 0;
    EXPECT_EQ(d.d->uid, c.uid) << c.name;
    EXPECT_EQ(d.d->gid, c.gid) << c.name;
    EXPECT_LE(largest_area, size_t{1} << 20) << c.name;
    EXPECT_GE(largest_area, std::min(c.entry, size_t{1} << 20)) << c.name;
  }
}

} // namespace
