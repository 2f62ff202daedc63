#include "render3d/depth_sorter.h"

#include <cstring>

namespace tusk::render3d {

void DepthSorter::Prepare(machine::MemoryArena& arena, uint32_t faces) {
  max_faces = faces;
  bucket_stride = faces * 4;
  bucket_block = arena.AllocHigh(static_cast<size_t>(faces) * 64 + 4096);
  records = reinterpret_cast<SortRecord*>(arena.AllocHigh(static_cast<size_t>(faces) * 4));
  for (uint32_t i = 0; i < kBucketCount; ++i) {
    bucket_starts[i] =
        bucket_block != nullptr ? reinterpret_cast<SortRecord*>(bucket_block + i * bucket_stride) : nullptr;
  }
}

namespace {

constexpr uint32_t kDigits = 3;  // bits 0..11 of the key, four at a time

// One stable distribution of `count` records from `from` to `to` by the 4-bit digit at
// `shift`, each bucket's place in `to` known beforehand from the counts of its digit.
void Distribute(const SortRecord* from, SortRecord* to, uint32_t count, uint32_t shift,
                const uint32_t (&digit_counts)[kBucketCount]) {
  uint32_t place[kBucketCount];
  uint32_t next = 0;
  for (uint32_t b = 0; b < kBucketCount; ++b) {
    place[b] = next;
    next += digit_counts[b];
  }
  for (uint32_t i = 0; i < count; ++i) {
    const SortRecord record = from[i];
    to[place[(record >> shift) & 15u]++] = record;
  }
}

}  // namespace

void DepthSorter::SortFaces(const Vertex3* vertices, const Face* faces, uint32_t face_count) {
  count = face_count;
  uint32_t digit_counts[kDigits][kBucketCount] = {};
  for (uint32_t i = 0; i < face_count; ++i) {
    const Face& face = faces[i];
    const auto key = static_cast<uint16_t>(
        static_cast<uint16_t>(vertices[face.index0].z) + static_cast<uint16_t>(vertices[face.index1].z) +
        static_cast<uint16_t>(vertices[face.index2].z) + static_cast<uint16_t>(kDepthKeyBias));
    records[i] = MakeSortRecord(key, static_cast<uint16_t>(i));
    ++digit_counts[0][key & 15u];
    ++digit_counts[1][(key >> 4) & 15u];
    ++digit_counts[2][(key >> 8) & 15u];
  }
  // The same three passes as RadixPass with shifts 0, 4 and 8 (only bits 0..11 of the
  // key count), with every record's place worked out from counts made while the keys
  // were built: records to the first bucket's room, back, and there again.
  SortRecord* scratch = bucket_starts[0];
  Distribute(records, scratch, count, 0, digit_counts[0]);
  Distribute(scratch, records, count, 4, digit_counts[1]);
  Distribute(records, scratch, count, 8, digit_counts[2]);
  std::memcpy(records, scratch, static_cast<size_t>(count) * sizeof(SortRecord));
  // What the last pass leaves, as RadixPass leaves it.
  std::memcpy(counters, digit_counts[2], sizeof counters);
}

void DepthSorter::RadixPass(uint32_t shift) {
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
