// String sink: the block doubles at 32, 64, ... and a failed growth releases
// it and kills the sink.
#include <portlib/fmt.h>

#include "alloc-wrap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

namespace alloc = zk::test::alloc;

uintptr_t block_size(const Fmt &f) {
  return reinterpret_cast<uintptr_t>(f.farg);
}

// Every field is set, whatever the record held: the ones the sink does not
// use are zero.
TEST(StringSink, StartsWithA32ByteBlockAndLocaleDefaults) {
  Fmt f;
  std::memset(&f, 0x5A, sizeof f);
  ASSERT_EQ(fmtstrinit(&f), 0);
  EXPECT_EQ(f.runes, 0);
  EXPECT_EQ(f.to, f.start);
  EXPECT_EQ(static_cast<char *>(f.stop), static_cast<char *>(f.start) + 31);
  EXPECT_EQ(block_size(f), 32u);
  EXPECT_EQ(f.nfmt, 0);
  const unsigned char zeros[sizeof f.args] = {};
  EXPECT_EQ(std::memcmp(&f.args, zeros, sizeof f.args), 0);
  EXPECT_EQ(f.r, 0u);
  EXPECT_EQ(f.width, 0);
  EXPECT_EQ(f.prec, 0);
  EXPECT_EQ(f.flags, 0u);
  EXPECT_STREQ(f.decimal, ".");
  EXPECT_STREQ(f.thousands, ",");
  EXPECT_STREQ(f.grouping, "\3");
  std::free(fmtstrflush(&f));
}

TEST(StringSink, DoublesTheBlockAtEachBoundary) {
  struct Case {
    size_t bytes;
    uintptr_t block;
    std::vector<size_t> resizes;
  } const cases[] = {
      {0, 32, {}},    {31, 32, {}},         {32, 64, {64}},
      {63, 64, {64}}, {64, 128, {64, 128}}, {300, 512, {64, 128, 256, 512}},
  };
  for (const auto &c : cases) {
    std::string text(c.bytes, 'x');
    for (size_t i = 0; i < c.bytes; i++) text[i] = char('a' + i % 26);
    Fmt f;
    ASSERT_EQ(fmtstrinit(&f), 0);
    alloc::arm();
    EXPECT_EQ(dofmt(&f, text.c_str()), int(c.bytes));
    alloc::disarm();
    EXPECT_EQ(alloc::resizes(), c.resizes) << c.bytes;
    EXPECT_EQ(block_size(f), c.block) << c.bytes;
    EXPECT_EQ(static_cast<char *>(f.stop), static_cast<char *>(f.start) + c.block - 1);
    EXPECT_EQ(f.nfmt, int(c.bytes));
    char *s = fmtstrflush(&f);
    EXPECT_EQ(std::string(s), text) << c.bytes;
    std::free(s);
  }
}

TEST(StringSink, FailedFirstAllocationLeavesTheRecordZero) {
  Fmt f;
  std::memset(&f, 0x5A, sizeof f);
  alloc::arm(0);
  EXPECT_EQ(fmtstrinit(&f), -1);
  alloc::disarm();
  EXPECT_EQ(f.start, nullptr);
  EXPECT_EQ(f.flush, nullptr);
  EXPECT_EQ(f.farg, nullptr);
  EXPECT_EQ(fmtstrflush(&f), nullptr);
}

TEST(StringSink, FailedGrowthReleasesTheBlockAndKillsTheSink) {
  for (int fail_at : {0, 1, 2}) {
    Fmt f;
    alloc::arm(-1, fail_at);
    ASSERT_EQ(fmtstrinit(&f), 0);
    EXPECT_EQ(dofmt(&f, std::string(200, 'y').c_str()), -1) << fail_at;
    EXPECT_EQ(alloc::nlive, 0) << "the old block is released";
    EXPECT_EQ(f.start, nullptr);
    EXPECT_EQ(f.to, nullptr);
    EXPECT_EQ(f.stop, nullptr);
    EXPECT_EQ(block_size(f), 0u);
    // Dead: later output fails at once without asking for memory.
    int before = alloc::reallocs;
    EXPECT_EQ(dofmt(&f, "z"), -1);
    EXPECT_EQ(f.flush(&f), 0) << "its flush fails, called directly too";
    EXPECT_EQ(alloc::reallocs, before);
    alloc::disarm();
    EXPECT_EQ(fmtstrflush(&f), nullptr);
  }
}

} // namespace

namespace {

// A size that would wrap when doubled must not reach realloc as 0, which
// would release the block and leave the sink to release it again.
TEST(StringSink, ABlockThatCannotDoubleFailsLikeAFailedResize) {
  // The largest size that still doubles is asked for (the wrapper fails it,
  // as the C library would, without asking for that much); one past it is
  // not asked for at all.
  struct Case {
    uintptr_t size;
    int reallocs;
  } const cases[] = {{UINTPTR_MAX / 2, 1}, {UINTPTR_MAX / 2 + 1, 0}};
  for (const auto &c : cases) {
    Fmt f;
    alloc::arm(-1, 0);
    ASSERT_EQ(fmtstrinit(&f), 0);
    f.farg = reinterpret_cast<void *>(c.size);
    EXPECT_EQ(dofmt(&f, std::string(40, 'v').c_str()), -1) << c.size;
    EXPECT_EQ(alloc::reallocs, c.reallocs) << c.size;
    EXPECT_EQ(alloc::nlive, 0) << c.size;
    EXPECT_EQ(f.start, nullptr) << c.size;
    alloc::disarm();
  }
}

// The flush whose growth fails reports it itself, not only the next one.
TEST(StringSink, TheFlushWhoseGrowthFailsReturnsZero) {
  Fmt f;
  ASSERT_EQ(fmtstrinit(&f), 0);
  f.to = f.stop;
  alloc::arm(-1, 0);
  EXPECT_EQ(f.flush(&f), 0);
  alloc::disarm();
  EXPECT_EQ(f.start, nullptr);
  EXPECT_EQ(alloc::nlive, 0);
}

} // namespace
