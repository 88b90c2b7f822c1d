// Call adapters: whatever the called function does to ebx, esi, edi and ebp,
// the caller gets them back; crosscall2 hands on its two words in order.
#include <fci/bridge.h>

#include <gtest/gtest.h>

extern "C" {
void zk_clobber(void);
void zk_clobber_record(uintptr a, uintptr b);
void zk_call_direct(void (*fn)(void));
unsigned zk_regs_lost_386(void (*adapter)(void (*)(void)), void (*fn)(void));
unsigned zk_regs_lost_2(void (*fn)(uintptr, uintptr), uintptr a, uintptr b);
}

namespace {

constexpr unsigned kAllFour = 1 | 2 | 4 | 8;

TEST(BridgeTrampoline, Crosscall386KeepsCalleeSavedRegisters) {
  // Without the adapter the clobbering is seen: the harness can tell.
  EXPECT_EQ(zk_regs_lost_386(zk_call_direct, zk_clobber), kAllFour);
  EXPECT_EQ(zk_regs_lost_386(crosscall_386, zk_clobber), 0u);
}

TEST(BridgeTrampoline, Crosscall2KeepsRegistersAndPassesWordsInOrder) {
  // The callee writes both words at the first: swapped, they land in the other record.
  uintptr first[2] = {0, 0}, second[2] = {0, 0};
  auto a = reinterpret_cast<uintptr>(first), b = reinterpret_cast<uintptr>(second);
  EXPECT_EQ(zk_regs_lost_2(zk_clobber_record, a, b), 0u);
  EXPECT_EQ(first[0], a);
  EXPECT_EQ(first[1], b);
  EXPECT_EQ(second[0], 0u);
  EXPECT_EQ(second[1], 0u);
}

} // namespace
