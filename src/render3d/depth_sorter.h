#pragma once
// Orders a mesh's faces far to near with a three-pass radix sort on 12-bit depth keys.
// Its storage is taken once from the high pool by Prepare, so no frame allocates.

#include <cstdint>

#include "machine/memory_arena.h"
#include "render3d/geometry.h"

namespace tusk::render3d {

inline constexpr uint32_t kMaxFaces = 2096;
inline constexpr int16_t kDepthKeyBias = 1500;
inline constexpr uint32_t kBucketCount = 16;

// The low 16 bits are the depth key, the high 16 bits the face's index in its table.
using SortRecord = uint32_t;

constexpr SortRecord MakeSortRecord(uint16_t key, uint16_t face_index) {
  return static_cast<SortRecord>(face_index) << 16 | key;
}
constexpr uint16_t SortKey(SortRecord record) { return static_cast<uint16_t>(record & 0xFFFFu); }
constexpr uint16_t SortFaceIndex(SortRecord record) { return static_cast<uint16_t>(record >> 16); }

struct DepthSorter {
  uint32_t max_faces = 0;
  SortRecord* records = nullptr;                 // max_faces sort records
  uint8_t* bucket_block = nullptr;               // max_faces * 64 + 4096 bytes
  SortRecord* bucket_starts[kBucketCount] = {};  // bucket i at byte i * max_faces * 4 of the block
  uint32_t bucket_stride = 0;                    // max_faces * 4 bytes
  uint32_t counters[kBucketCount] = {};
  uint32_t count = 0;

  // Takes the bucket block, then the record array, from the high pool.
  void Prepare(machine::MemoryArena& arena, uint32_t faces);

  // One record per face (count 1..max_faces), key = the three rotated z values plus
  // kDepthKeyBias in 16-bit arithmetic, then sorted by the key's low 12 bits, ascending
  // and stable: the farthest faces come first. The order is the one RadixPass gives
  // with shifts 0, 4 and 8; the records pass through the first bucket's room.
  void SortFaces(const Vertex3* vertices, const Face* faces, uint32_t face_count);

  // One stable distribution of the current records by the 4-bit digit at `shift`.
  void RadixPass(uint32_t shift);

  // The record array; its first `count` entries are in drawing order after SortFaces.
  const SortRecord* SortedRecords() const { return records; }
};

}  // namespace tusk::render3d
