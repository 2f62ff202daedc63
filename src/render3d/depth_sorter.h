#pragma once
// Orders a mesh's faces far to near. Its storage is taken once from the high pool by
// prepare, so no frame allocates.

#include <cstdint>

#include "platform/memory_arena.h"

namespace tusk::render3d {

inline constexpr uint32_t kMaxFaces = 2096;

struct DepthSorter {
  uint32_t max_faces = 0;
  uint32_t* records = nullptr;       // max_faces sort records
  uint8_t* bucket_block = nullptr;   // max_faces * 64 + 4096 bytes
  uint32_t* bucket_starts[16] = {};  // bucket i at byte i * max_faces * 4 of the block
  uint32_t bucket_stride = 0;        // max_faces * 4 bytes
  uint32_t counters[16] = {};
  uint32_t count = 0;

  // Takes the bucket block, then the record array, from the high pool.
  void prepare(platform::MemoryArena& arena, uint32_t faces);
};

}  // namespace tusk::render3d
