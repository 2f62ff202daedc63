/*
 * Checks where Prepare carves the sorter's memory from the arena's high pool. The bucket block
 * spans 2096 * 64 + 4096 = 138240 bytes, the records follow it and take 8384 more, and bucket 15
 * begins 15 strides in.
 */
#include <gtest/gtest.h>

#include "machine/memory_arena.h"
#include "render3d/depth_sorter.h"

namespace tusk::render3d {
namespace {

TEST(DepthSorterPrepare, TakesTheBucketBlockThenTheRecordsFromTheHighPool) {
  machine::MemoryArena arena;
  const uint8_t* start = arena.High().base;
  DepthSorter sorter;
  sorter.Prepare(arena, kMaxFaces);
  EXPECT_EQ(sorter.bucket_block, start);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(sorter.records), start + 2096 * 64 + 4096);
  EXPECT_EQ(arena.High().base, start + 138240 + 8384);
  EXPECT_EQ(sorter.bucket_stride, 2096u * 4);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(sorter.bucket_starts[15]), start + 15 * 2096 * 4);
}

}  // namespace
}  // namespace tusk::render3d
