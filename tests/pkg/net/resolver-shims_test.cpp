// Resolver trampolines against direct calls of their targets, offline only:
// numeric addresses, a name that numeric lookup refuses, and error texts.
#include <gtest/gtest.h>

#include <errno.h>
#include <malloc.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <vector>

extern "C" {
// Calls each trampoline with a pointer to a frame, a struct holding the arguments followed by room
// for the result, and compares what it leaves there with a direct call of the C library function.
// Result fields are filled beforehand with recognizable values, so a trampoline that writes
// nothing is noticed. The C2func form also stores the error number in the frame. Lookups allow
// only numeric hosts and services, which keeps them off the network.
void _fci_95c01a7d02dd_Cfunc_getaddrinfo(void *);
void _fci_95c01a7d02dd_Cfunc_gai_strerror(void *);
void _fci_95c01a7d02dd_Cfunc_freeaddrinfo(void *);
void _fci_95c01a7d02dd_Cfunc_free(void *);
void _fci_95c01a7d02dd_C2func_getaddrinfo(void *);
}

namespace {

// The frames as the managed runtime lays them out.
struct GetaddrinfoFrame {
  const char *p0;
  const char *p1;
  const addrinfo *p2;
  addrinfo **p3;
  int r;
};
struct GetaddrinfoErrnoFrame {
  const char *p0;
  const char *p1;
  const addrinfo *p2;
  addrinfo **p3;
  int r;
  // The error number goes into the first word; the second must keep its value.
  void *e[2];
};
struct GaiStrerrorFrame {
  int p0;
  const char *r;
};
struct PointerFrame {
  void *p0;
};
// Four 4-byte pointers put r at 16 and make 20 bytes in all, so this compiles only where pointers
// have 4 bytes.
static_assert(sizeof(GetaddrinfoFrame) == 20 && offsetof(GetaddrinfoFrame, r) == 16);
static_assert(sizeof(GetaddrinfoErrnoFrame) == 28 && offsetof(GetaddrinfoErrnoFrame, e) == 20);
static_assert(sizeof(GaiStrerrorFrame) == 8 && offsetof(GaiStrerrorFrame, r) == 4);
static_assert(sizeof(PointerFrame) == 4);

// Only a marker to compare with; it is never dereferenced.
void *const kUntouched = reinterpret_cast<void *>(0x5EC0D000);

// One result entry as comparable text: family, type, protocol and address bytes.
std::vector<std::string> entries(const addrinfo *list) {
  std::vector<std::string> v;
  for (const addrinfo *a = list; a != nullptr; a = a->ai_next) {
    std::string s = std::to_string(a->ai_family) + "/" + std::to_string(a->ai_socktype) + "/" +
                    std::to_string(a->ai_protocol) + ":";
    // Appended with its length, since address bytes may contain zeros. They include the port, so a
    // service passed on wrongly shows as well.
    s.append(reinterpret_cast<const char *>(a->ai_addr), a->ai_addrlen);
    v.push_back(s);
  }
  return v;
}

struct Lookup {
  const char *host;
  const char *service;
  int family;
};

const Lookup kLookups[] = {
    {"127.0.0.1", "80", AF_INET},
    {"::1", "443", AF_INET6},
    {"192.0.2.7", nullptr, AF_UNSPEC},
    {"no-such-host.invalid", "80", AF_UNSPEC}, // a name: numeric lookup refuses it
};

size_t heap_in_use() {
  // Adds the blocks that malloc maps separately, which uordblks does not count.
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

addrinfo numeric_hints(int family) {
  addrinfo h{};
  h.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  h.ai_family = family;
  // Fixing the socket type avoids a separate entry for each type the address supports.
  h.ai_socktype = SOCK_STREAM;
  return h;
}

TEST(ResolverShims, LookupMatchesDirectCall) {
  for (const Lookup &c : kLookups) {
    SCOPED_TRACE(c.host);
    addrinfo hints = numeric_hints(c.family);
    addrinfo *want = nullptr;
    int want_r = getaddrinfo(c.host, c.service, &hints, &want);

    addrinfo *got = nullptr;
    GetaddrinfoFrame f{c.host, c.service, &hints, &got, -12345};
    _fci_95c01a7d02dd_Cfunc_getaddrinfo(&f);
    EXPECT_EQ(f.r, want_r);
    // A refused lookup leaves both lists null, and they compare equal as empty vectors.
    EXPECT_EQ(entries(got), entries(want));
    if (want != nullptr) freeaddrinfo(want);
    if (got != nullptr) freeaddrinfo(got);
  }
}

TEST(ResolverShims, ReleaseThroughFramesLeavesNothingBehind) {
  // Released blocks may stay cached in the allocator, so look for growth over many rounds.
  constexpr int kRounds = 200;
  addrinfo hints = numeric_hints(AF_INET);
  size_t base = heap_in_use();
  for (int i = 0; i < kRounds; i++) {
    addrinfo *list = nullptr;
    GetaddrinfoFrame f{"127.0.0.1", "80", &hints, &list, -1};
    _fci_95c01a7d02dd_Cfunc_getaddrinfo(&f);
    ASSERT_EQ(f.r, 0);
    PointerFrame release{list};
    _fci_95c01a7d02dd_Cfunc_freeaddrinfo(&release);

    PointerFrame block{malloc(1000)};
    _fci_95c01a7d02dd_Cfunc_free(&block);
  }
  // Allows 200 * 16 = 3200 bytes of growth; losing the 1000-byte block in each round would add at
  // least 200000.
  EXPECT_LT(heap_in_use(), base + size_t{kRounds} * 16);
  PointerFrame none{nullptr};
  _fci_95c01a7d02dd_Cfunc_free(&none);
}

TEST(ResolverShims, ErrorCodesGiveTheLibrarysTexts) {
  addrinfo hints = numeric_hints(AF_UNSPEC);
  addrinfo *res = nullptr;
  // Takes the code from a real refusal instead of assuming which one the library uses.
  int refused = getaddrinfo("no-such-host.invalid", nullptr, &hints, &res);
  ASSERT_NE(refused, 0);
  for (int code : {refused, EAI_AGAIN, EAI_FAIL, EAI_SERVICE, 0, -12345}) {
    SCOPED_TRACE(code);
    GaiStrerrorFrame f{code, nullptr};
    _fci_95c01a7d02dd_Cfunc_gai_strerror(&f);
    // Compares the pointers, not the characters: the trampoline must hand back the library's own
    // string.
    EXPECT_EQ(f.r, gai_strerror(code));
  }
}

TEST(ResolverShims, ErrnoFormClearsThenCapturesTheErrorNumber) {
  for (const Lookup &c : kLookups) {
    SCOPED_TRACE(c.host);
    addrinfo hints = numeric_hints(c.family);
    addrinfo *want = nullptr;
    // A successful call need not reset errno, so clear it to see only what this lookup sets.
    errno = 0;
    int want_r = getaddrinfo(c.host, c.service, &hints, &want);
    // Saved before freeaddrinfo, which might change errno.
    int want_errno = errno;
    if (want != nullptr) freeaddrinfo(want);

    addrinfo *got = nullptr;
    GetaddrinfoErrnoFrame f{c.host, c.service, &hints,
                            &got,   -12345,    {reinterpret_cast<void *>(-1), kUntouched}};
    // If the trampoline did not clear errno first, a lookup that leaves it alone would report
    // EINTR instead of 0.
    errno = EINTR; // left over from some earlier call
    _fci_95c01a7d02dd_C2func_getaddrinfo(&f);
    int captured;
    // Copies the int out of the pointer-typed word, as reading it through a cast pointer would
    // break the aliasing rules.
    memcpy(&captured, &f.e[0], sizeof captured);
    EXPECT_EQ(f.r, want_r);
    EXPECT_EQ(captured, want_errno);
    EXPECT_EQ(f.e[1], kUntouched);
    if (got != nullptr) freeaddrinfo(got);
  }
}

} // namespace
