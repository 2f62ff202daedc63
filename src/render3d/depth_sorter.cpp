#include "render3d/depth_sorter.h"

#include <cstring>

namespace tusk::render3d {

void DepthSorter::prepare(machine::MemoryArena& arena, uint32_t faces) {
  max_faces = faces;
  bucket_stride = faces * 4;
  bucket_block = arena.AllocHigh(static_cast<size_t>(faces) * 64 + 4096);
  records = reinterpret_cast<SortRecord*>(arena.AllocHigh(static_cast<size_t>(faces) * 4));
  for (uint32_t i = 0; i < kBucketCount; ++i) {
    bucket_starts[i] = bucket_block != nullptr ? reinterpret_cast<SortRecord*>(bucket_block + i * bucket_stride) : nullptr;
  }
}

void DepthSorter::sortFaces(const Vertex3* vertices, const Face* faces, uint32_t faceCount) {
  count = faceCount;
  for (uint32_t i = 0; i < faceCount; ++i) {
    const Face& face = faces[i];
    const auto key = static_cast<uint16_t>(static_cast<uint16_t>(vertices[face.index0].z) +
                                           static_cast<uint16_t>(vertices[face.index1].z) +
                                           static_cast<uint16_t>(vertices[face.index2].z) +
                                           static_cast<uint16_t>(DepthKeyBias));
    records[i] = makeSortRecord(key, static_cast<uint16_t>(i));
  }
  // Three passes see only bits 0..11 of the key.
  radixPass(0);
  radixPass(4);
  radixPass(8);
}

void DepthSorter::radixPass(uint32_t shift) {
  std::memset(counters, 0, sizeof counters);
  for (uint32_t i = 0; i < count; ++i) {
    const SortRecord record = records[i];
    const uint32_t digit = (record >> shift) & 15u;
    bucket_starts[digit][counters[digit]++] = record;
  }
  SortRecord* out = records;
  for (uint32_t b = 0; b < kBucketCount; ++b) {
    std::memcpy(out, bucket_starts[b], static_cast<size_t>(counters[b]) * sizeof(SortRecord));
    out += counters[b];
  }
}

}  // namespace tusk::render3d
