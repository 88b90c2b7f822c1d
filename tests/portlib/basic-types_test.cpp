// The basic types have their described widths in C and C++, whichever of
// our header and the C library's <sys/types.h> comes first (glibc declares
// its own 64-bit ulong there).
#include <sys/types.h>

#include <portlib/portlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

// The same checks, compiled with the other include order and as C.
extern "C" int zk_basic_types_after_ours_c(void);
extern "C" int zk_basic_types_before_ours_c(void);
int zk_basic_types_after_ours_cpp();

namespace {

static_assert(sizeof(Rune) == 4 && Rune(-1) > 0);
static_assert(sizeof(vlong) == 8 && vlong(-1) < 0);
static_assert(sizeof(uvlong) == 8 && uvlong(-1) > 0);
// The types C's %lld and %llu take, on every target.
static_assert(std::is_same_v<vlong, long long> && std::is_same_v<uvlong, unsigned long long>);
static_assert(alignof(vlong) == alignof(std::int64_t) && alignof(uvlong) == alignof(std::uint64_t));
static_assert(sizeof(uchar) == 1 && sizeof(ushort) == 2 && sizeof(uint) == 4);
static_assert(sizeof(ulong) == 4 && ulong(-1) > 0);
static_assert(sizeof(int32) == 4 && int32(-1) < 0);

TEST(BasicTypes, SameWidthsWhateverTheIncludeOrder) {
  // Each returns sizeof(ulong) * 100 + sizeof(vlong) * 10 + sizeof(Rune).
  EXPECT_EQ(zk_basic_types_after_ours_cpp(), 484);
  EXPECT_EQ(zk_basic_types_after_ours_c(), 484);
  EXPECT_EQ(zk_basic_types_before_ours_c(), 484);
}

} // namespace
