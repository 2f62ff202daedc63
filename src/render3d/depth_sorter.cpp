#include "render3d/depth_sorter.h"

namespace tusk::render3d {

void DepthSorter::prepare(platform::MemoryArena& arena, uint32_t faces) {
  max_faces = faces;
  bucket_stride = faces * 4;
  bucket_block = arena.AllocHigh(static_cast<size_t>(faces) * 64 + 4096);
  records = reinterpret_cast<uint32_t*>(arena.AllocHigh(static_cast<size_t>(faces) * 4));
  for (uint32_t i = 0; i < 16; ++i) {
    bucket_starts[i] = bucket_block != nullptr ? reinterpret_cast<uint32_t*>(bucket_block + i * bucket_stride) : nullptr;
  }
}

}  // namespace tusk::render3d
