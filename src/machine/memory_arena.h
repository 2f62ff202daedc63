#pragma once
// Two bump-allocated pools and one high-pool mark. Nothing is given back block by
// block, nothing is cleared, and no alignment is added: a block starts exactly where
// the one before it ended.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tusk::machine {

// What the show takes at its peak (back buffer, sort buckets and records, two picture
// slots and the panorama strip; the volume load buffer).
inline constexpr size_t kHighMemoryPeak = 468632;
inline constexpr size_t kLowMemoryPeak = 100000;
inline constexpr size_t kPoolMargin = 16384;

struct MemoryPool {
  uint8_t* base = nullptr;  // next free byte
  uint8_t* top = nullptr;   // end of the range

  size_t Free() const { return static_cast<size_t>(top - base); }
  // Takes size bytes; on failure returns nullptr and leaves the pool unchanged.
  uint8_t* Take(size_t size);
};

class MemoryArena {
 public:
  // Reserves both pools; Ok() tells whether the memory could be had.
  MemoryArena(size_t high_bytes = kHighMemoryPeak + kPoolMargin, size_t low_bytes = kLowMemoryPeak + kPoolMargin);

  bool Ok() const { return high_block_ != nullptr && low_block_ != nullptr; }
  // True when the pools, as they stand, can still supply the given amounts.
  bool CanHold(size_t high_bytes, size_t low_bytes) const;

  uint8_t* AllocLow(size_t size) { return low_.Take(size); }
  uint8_t* AllocHigh(size_t size) { return high_.Take(size); }
  void MarkHigh() { mark_ = high_.base; }
  // Gives back every high block taken since the mark (nothing without a mark).
  void ReleaseHigh();

  const MemoryPool& High() const { return high_; }
  const MemoryPool& Low() const { return low_; }

 private:
  std::unique_ptr<uint8_t[]> high_block_;
  std::unique_ptr<uint8_t[]> low_block_;
  MemoryPool high_;
  MemoryPool low_;
  uint8_t* mark_ = nullptr;
};

}  // namespace tusk::machine
