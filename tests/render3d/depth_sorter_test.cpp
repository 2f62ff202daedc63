#include "render3d/depth_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/memory_arena.h"

namespace tusk::render3d {
namespace {

class DepthSorterTest : public ::testing::Test {
 protected:
  void SetUp() override { sorter_.Prepare(arena_, kMaxFaces); }

  // One face per key: vertex 3i has z = key - 1500 and vertices 3i+1, 3i+2 have z 0, so
  // the face's summed key is exactly `key` (as a 16-bit value).
  void SortKeys(const std::vector<int32_t>& keys) {
    vertices_.assign(keys.size() * 3, Vertex3{});
    faces_.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
      vertices_[3 * i].z = static_cast<int16_t>(keys[i] - 1500);
      faces_.push_back(
          {static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1), static_cast<uint16_t>(3 * i + 2)});
    }
    sorter_.SortFaces(vertices_.data(), faces_.data(), static_cast<uint32_t>(faces_.size()));
  }

  std::vector<uint16_t> Order() const {
    std::vector<uint16_t> order;
    for (uint32_t i = 0; i < sorter_.count; ++i) order.push_back(SortFaceIndex(sorter_.SortedRecords()[i]));
    return order;
  }

  machine::MemoryArena arena_;
  DepthSorter sorter_;
  std::vector<Vertex3> vertices_;
  std::vector<Face> faces_;
};

TEST_F(DepthSorterTest, OrdersByTwelveBitKeyAscendingAndKeepsFaceOrderForEqualKeys) {
  struct Case {
    std::vector<int32_t> keys;
    std::vector<uint16_t> order;
  };
  const Case cases[] = {
      {{20, 10, 20}, {1, 0, 2}},
      {{1, 2, 3, 4}, {0, 1, 2, 3}},         // already in order: unchanged
      {{4096 + 4, 5, 4, 3}, {3, 0, 2, 1}},  // 4100 sorts as 4, before face 2's 4 by face order
      {{1500, 4095, 0, 4094}, {2, 0, 3, 1}},
      {{0x0F00, 0x00F0, 0x000F, 0x0FFF, 0x0F0F}, {2, 1, 0, 4, 3}},
      {{7, 7, 7, 7, 7}, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SortKeys(c.keys);
    EXPECT_EQ(Order(), c.order);
  }
}

TEST_F(DepthSorterTest, SumsTheThreeZValuesAndTheBiasInSixteenBits) {
  // -1500 - 1 - 0 + 1500 = -1: key 65535, which sorts as 4095, after every key up to 4094.
  vertices_ = {{0, 0, -1500}, {0, 0, -1},   {0, 0, 0},    {0, 0, 100}, {0, 0, 200},
               {0, 0, 300},   {0, 0, 1000}, {0, 0, 1000}, {0, 0, 594}};
  faces_ = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
  sorter_.SortFaces(vertices_.data(), faces_.data(), 3);
  const SortRecord* r = sorter_.SortedRecords();
  EXPECT_EQ(r[0], MakeSortRecord(2100, 1));
  EXPECT_EQ(r[1], MakeSortRecord(4094, 2));
  EXPECT_EQ(r[2], MakeSortRecord(65535, 0));
}

TEST_F(DepthSorterTest, IsAStableSortOnTheLowTwelveBits) {
  std::vector<int32_t> keys;
  uint32_t seed = 12345;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1103515245u + 12345u;
    keys.push_back(static_cast<int32_t>((seed >> 8) % 5000));  // some past 4095, many repeats
  }
  SortKeys(keys);
  std::vector<uint16_t> expected(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) expected[i] = static_cast<uint16_t>(i);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](uint16_t a, uint16_t b) { return (keys[a] & 0xFFF) < (keys[b] & 0xFFF); });
  EXPECT_EQ(Order(), expected);
}

// SortFaces places every record from counts made beforehand; the three radix passes
// distribute bucket by bucket. Both must leave the same records and the same counts.
TEST_F(DepthSorterTest, SortsAsThreeRadixPassesDoAndLeavesTheLastPassCounts) {
  const std::vector<size_t> sizes{1, 2, 17, 592, 598, kMaxFaces};
  uint32_t seed = 777;
  for (size_t size : sizes) {
    std::vector<int32_t> keys;
    for (size_t i = 0; i < size; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Narrow and wide spreads of keys, so that buckets fill unevenly.
      keys.push_back(static_cast<int32_t>((seed >> 8) % (size % 2 == 0 ? 65536u : 300u)));
    }
    SortKeys(keys);
    const std::vector<SortRecord> sorted(sorter_.SortedRecords(), sorter_.SortedRecords() + sorter_.count);
    const std::vector<uint32_t> counts(std::begin(sorter_.counters), std::end(sorter_.counters));

    for (size_t i = 0; i < size; ++i) {
      sorter_.records[i] = MakeSortRecord(static_cast<uint16_t>(keys[i]), static_cast<uint16_t>(i));
    }
    sorter_.RadixPass(0);
    sorter_.RadixPass(4);
    sorter_.RadixPass(8);
    EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), sorter_.records)) << size << " faces";
    EXPECT_TRUE(std::equal(counts.begin(), counts.end(), std::begin(sorter_.counters))) << size << " faces";
  }
}

TEST_F(DepthSorterTest, OneBucketTakesEveryRecordAndTheBlockTailIsNeverWritten) {
  uint8_t* tail = sorter_.bucket_block + kMaxFaces * 64;
  std::memset(tail, 0xA5, 4096);
  // Every key 0xFFF: all records go to bucket 15 in all three passes.
  SortKeys(std::vector<int32_t>(kMaxFaces, 0x0FFF));
  EXPECT_EQ(sorter_.count, kMaxFaces);
  for (uint32_t i = 0; i < kMaxFaces; ++i)
    ASSERT_EQ(sorter_.SortedRecords()[i], MakeSortRecord(0x0FFF, static_cast<uint16_t>(i)));
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(tail[i], 0xA5) << i;
}

TEST_F(DepthSorterTest, ARadixPassDistributesByTheDigitAtItsShift) {
  const SortRecord start[] = {MakeSortRecord(0x0120, 0), MakeSortRecord(0x0011, 1), MakeSortRecord(0x0210, 2),
                              MakeSortRecord(0x0301, 3)};
  std::memcpy(sorter_.records, start, sizeof start);
  sorter_.count = 4;
  sorter_.RadixPass(4);  // digits 2, 1, 1, 0
  EXPECT_EQ(sorter_.records[0], start[3]);
  EXPECT_EQ(sorter_.records[1], start[1]);
  EXPECT_EQ(sorter_.records[2], start[2]);
  EXPECT_EQ(sorter_.records[3], start[0]);
  EXPECT_EQ(sorter_.counters[0], 1u);
  EXPECT_EQ(sorter_.counters[1], 2u);
  EXPECT_EQ(sorter_.counters[2], 1u);
}

}  // namespace
}  // namespace tusk::render3d
