/*
 * Implements the bump pools: each Take moves base up, and ReleaseHigh rewinds the high pool to its
 * mark.
 */
#include "machine/memory_arena.h"

#include <new>

namespace tusk::machine {

uint8_t* MemoryPool::Take(size_t size) {
  if (size > Free()) return nullptr;
  uint8_t* block = base;
  base += size;
  return block;
}

MemoryArena::MemoryArena(size_t high_bytes, size_t low_bytes)
    : high_block_(new (std::nothrow) uint8_t[high_bytes]()), low_block_(new (std::nothrow) uint8_t[low_bytes]()) {
  if (high_block_) high_ = {high_block_.get(), high_block_.get() + high_bytes};
  if (low_block_) low_ = {low_block_.get(), low_block_.get() + low_bytes};
}

bool MemoryArena::CanHold(size_t high_bytes, size_t low_bytes) const {
  return Ok() && high_.Free() >= high_bytes && low_.Free() >= low_bytes;
}

void MemoryArena::ReleaseHigh() {
  // The mark stays set, so every later release rewinds to it again.
  if (mark_ != nullptr) high_.base = mark_;
}

}  // namespace tusk::machine
