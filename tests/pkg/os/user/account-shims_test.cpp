// Account trampolines against direct calls of their targets: lookups by name
// and by id (found, missing, buffer too small), page size, heap blocks.
#include <gtest/gtest.h>

#include <errno.h>
#include <malloc.h>
#include <pwd.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

extern "C" {
void _fci_eb937124868a_Cfunc_sysconf(void *);
void _fci_eb937124868a_Cfunc_mygetpwuid_r(void *);
void _fci_eb937124868a_Cfunc_malloc(void *);
void _fci_eb937124868a_Cfunc_getpwnam_r(void *);
void _fci_eb937124868a_Cfunc_free(void *);
}

namespace {

// The frames as the managed runtime lays them out.
struct SysconfFrame {
  int p0;
  long r;
};
struct GetpwuidFrame {
  int p0;
  passwd *p1;
  char *p2;
  size_t p3;
  passwd **p4;
  int r;
};
struct GetpwnamFrame {
  const char *p0;
  passwd *p1;
  char *p2;
  size_t p3;
  passwd **p4;
  int r;
};
struct MallocFrame {
  size_t p0;
  const void *r;
};
struct FreeFrame {
  void *p0;
};
static_assert(sizeof(SysconfFrame) == 8 && offsetof(SysconfFrame, r) == 4);
static_assert(sizeof(GetpwuidFrame) == 24 && offsetof(GetpwuidFrame, p4) == 16 &&
              offsetof(GetpwuidFrame, r) == 20);
static_assert(sizeof(GetpwnamFrame) == 24 && offsetof(GetpwnamFrame, p4) == 16 &&
              offsetof(GetpwnamFrame, r) == 20);
static_assert(sizeof(MallocFrame) == 8 && offsetof(MallocFrame, r) == 4);
static_assert(sizeof(FreeFrame) == 4);

// A lookup's outcome: its result, whether the record was found and its fields.
struct Outcome {
  int r;
  bool found;
  std::string fields;
  bool operator==(const Outcome &) const = default;
};

Outcome outcome(int r, const passwd *pwd, const passwd *result) {
  Outcome o{r, result != nullptr, ""};
  if (result == pwd && pwd != nullptr)
    o.fields = std::string(pwd->pw_name) + ":" + std::to_string(pwd->pw_uid) + ":" +
               std::to_string(pwd->pw_gid) + ":" + pwd->pw_dir + ":" + pwd->pw_shell;
  return o;
}

void PrintTo(const Outcome &o, std::ostream *os) {
  *os << o.r << (o.found ? " found " : " missing ") << o.fields;
}

size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

constexpr int kMissingUid = 0x7FFFFF37;

struct Case {
  const char *name; // looked up by name when set, else by uid
  int uid;
  size_t buflen;
  int r; // what the lookup returns here
  bool found;
};

const Case kCases[] = {
    {"root", 0, 1024, 0, true},     {"zk-no-such-account", 0, 1024, 0, false},
    {"root", 0, 1, ERANGE, false}, // buffer too small: the error number reaches r
    {nullptr, 0, 1024, 0, true},    {nullptr, kMissingUid, 1024, 0, false},
    {nullptr, 0, 1, ERANGE, false},
};

TEST(AccountShims, LookupsMatchDirectCalls) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "uid " + std::to_string(c.uid)) + ", buffer " +
                 std::to_string(c.buflen));
    std::vector<char> want_buf(c.buflen), got_buf(c.buflen);
    passwd want_pwd{}, got_pwd{};
    passwd *want_res = &want_pwd, *got_res = &want_pwd;
    Outcome want, got;
    if (c.name != nullptr) {
      int r = getpwnam_r(c.name, &want_pwd, want_buf.data(), c.buflen, &want_res);
      want = outcome(r, &want_pwd, want_res);
      GetpwnamFrame f{c.name, &got_pwd, got_buf.data(), c.buflen, &got_res, -1};
      _fci_eb937124868a_Cfunc_getpwnam_r(&f);
      got = outcome(f.r, &got_pwd, got_res);
    } else {
      int r = getpwuid_r(static_cast<uid_t>(c.uid), &want_pwd, want_buf.data(), c.buflen, &want_res);
      want = outcome(r, &want_pwd, want_res);
      GetpwuidFrame f{c.uid, &got_pwd, got_buf.data(), c.buflen, &got_res, -1};
      _fci_eb937124868a_Cfunc_mygetpwuid_r(&f);
      got = outcome(f.r, &got_pwd, got_res);
    }
    EXPECT_EQ(got, want);
    // The account database must really have been read for the comparison to mean anything.
    EXPECT_EQ(want.r, c.r);
    EXPECT_EQ(want.found, c.found);
    if (c.found) {
      EXPECT_EQ(got.fields.rfind("root:0:0:", 0), 0u) << got.fields;
    }
  }
}

TEST(AccountShims, SysconfMatchesDirectCall) {
  for (int name : {int(_SC_PAGESIZE), int(_SC_OPEN_MAX), -1}) {
    SCOPED_TRACE(name);
    SysconfFrame f{name, 12345};
    _fci_eb937124868a_Cfunc_sysconf(&f);
    EXPECT_EQ(f.r, sysconf(name));
  }
  SysconfFrame page{_SC_PAGESIZE, 0};
  _fci_eb937124868a_Cfunc_sysconf(&page);
  EXPECT_EQ(page.r, getpagesize());
}

TEST(AccountShims, MallocAndFreeThroughFrames) {
  // Released blocks may stay cached in the allocator, so look for growth over many rounds.
  constexpr int kRounds = 200;
  size_t base = heap_in_use();
  for (int i = 0; i < kRounds; i++) {
    MallocFrame m{1000, nullptr};
    _fci_eb937124868a_Cfunc_malloc(&m);
    ASSERT_NE(m.r, nullptr);
    memset(const_cast<void *>(m.r), 0x5A, m.p0);
    FreeFrame f{const_cast<void *>(m.r)};
    _fci_eb937124868a_Cfunc_free(&f);
  }
  EXPECT_LT(heap_in_use(), base + size_t{kRounds} * 16);

  MallocFrame huge{SIZE_MAX, &huge};
  _fci_eb937124868a_Cfunc_malloc(&huge);
  EXPECT_EQ(huge.r, nullptr);
  FreeFrame none{nullptr};
  _fci_eb937124868a_Cfunc_free(&none);
}

} // namespace
