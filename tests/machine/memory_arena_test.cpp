/*
 * Tests MemoryArena, which keeps two pools, high and low, sized by its constructor's arguments in
 * that order. Each pool hands out blocks one right after another, with no alignment; a request
 * that does not fit returns null and leaves the pool as it was. MarkHigh records the high pool's
 * position and ReleaseHigh returns it there.
 */
#include "machine/memory_arena.h"

#include <gtest/gtest.h>

namespace tusk::machine {
namespace {

TEST(MemoryArena, BlocksFollowEachOtherWithoutAlignment) {
  // 100 bytes of high memory and 50 of low.
  MemoryArena arena(100, 50);
  ASSERT_TRUE(arena.Ok());
  uint8_t* a = arena.AllocHigh(3);
  uint8_t* b = arena.AllocHigh(7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, a + 3);
  uint8_t* low = arena.AllocLow(50);
  EXPECT_NE(low, nullptr) << "a block that ends exactly at the top succeeds";
  EXPECT_EQ(arena.AllocLow(1), nullptr);
}

TEST(MemoryArena, AFailedRequestLeavesThePoolUnchanged) {
  MemoryArena arena(100, 10);
  uint8_t* first = arena.AllocHigh(60);
  // 41 bytes do not fit in the 40 that are left, and the failed request takes none of them.
  EXPECT_EQ(arena.AllocHigh(41), nullptr);
  EXPECT_EQ(arena.High().Free(), 40u);
  EXPECT_EQ(arena.AllocHigh(40), first + 60);
  EXPECT_EQ(arena.AllocHigh(1), nullptr);
  // A request for zero bytes at the top returns the address just past the pool.
  EXPECT_EQ(arena.AllocHigh(0), first + 100) << "an empty request at the top still succeeds";
}

TEST(MemoryArena, ReleaseGivesBackEverythingSinceTheMarkAndNothingBefore) {
  MemoryArena arena(1000, 10);
  uint8_t* before = arena.AllocHigh(100);
  arena.MarkHigh();
  uint8_t* first_after = arena.AllocHigh(300);
  arena.AllocHigh(200);
  arena.AllocHigh(1);
  arena.ReleaseHigh();
  EXPECT_EQ(arena.AllocHigh(10), first_after);
  EXPECT_EQ(first_after, before + 100);
}

// Replays the show's requests in its order. The high peak is their sum, with the 130000-byte block
// taken after the mark and given back by ReleaseHigh.
TEST(MemoryArena, TheDefaultPoolsHoldTheShowsPeak) {
  MemoryArena arena;
  EXPECT_TRUE(arena.CanHold(kHighMemoryPeak, kLowMemoryPeak));
  // Replay every request of the show, in its order.
  EXPECT_NE(arena.AllocHigh(64000), nullptr);
  EXPECT_NE(arena.AllocLow(100000), nullptr);
  EXPECT_NE(arena.AllocHigh(2096 * 64 + 4096), nullptr);
  EXPECT_NE(arena.AllocHigh(2096 * 4), nullptr);
  EXPECT_NE(arena.AllocHigh(64004), nullptr);
  EXPECT_NE(arena.AllocHigh(64004), nullptr);
  arena.MarkHigh();
  EXPECT_NE(arena.AllocHigh(130000), nullptr);
  arena.ReleaseHigh();
  EXPECT_EQ(kHighMemoryPeak, 64000u + 2096 * 64 + 4096 + 2096 * 4 + 2 * 64004 + 130000);
  // Pools of 100 bytes each cannot hold the show's peak.
  EXPECT_FALSE(MemoryArena(100, 100).CanHold(kHighMemoryPeak, kLowMemoryPeak));
}

}  // namespace
}  // namespace tusk::machine
