// Fuzz target: any bytes as the sprite entry, drawn at any place as the colour-cycling
// scene draws it, and judged as the show judges a head for its note.
//
// Input: a signed 16-bit x and y, then the sprite as loaded (its head, then pixels),
// at most the show's sprite buffer. Nothing outside the screen is ever written; every
// pixel written lies where the head's rectangle at (x, y) meets the screen, and is the
// sprite's pixel there while the bytes last. The note's fault is given exactly when
// the head does not fit an entry of the sprite's size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fx/colour_cycle_scene.h"
#include "fx/scene_buffers.h"
#include "memory_file.h"
#include "volume/volume_check.h"
#include "volume/volume_directory.h"

namespace {

using tusk::fuzz::Check;

constexpr size_t kScreen = 320 * 200;
constexpr size_t kGuard = 4096;  // on each side of the screen
constexpr uint8_t kUnwritten = 0xA5;
constexpr int kSpriteEntry = 8;

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t x = S16(data);
  const int32_t y = S16(data + 2);
  const size_t sprite_bytes = std::min(size - 4, tusk::fx::kSpriteBufferBytes);
  const std::vector<uint8_t> sprite(data + 4, data + 4 + sprite_bytes);

  std::vector<uint8_t> memory(kGuard + kScreen + kGuard, kUnwritten);
  uint8_t* const screen = memory.data() + kGuard;
  tusk::fx::BlitSprite(sprite, screen, x, y);
  Check(std::all_of(memory.begin(), memory.begin() + kGuard, [](uint8_t b) { return b == kUnwritten; }));
  Check(std::all_of(memory.end() - kGuard, memory.end(), [](uint8_t b) { return b == kUnwritten; }));

  const int64_t width = sprite.size() >= 4 ? S16(sprite.data()) : 0;
  const int64_t height = sprite.size() >= 4 ? S16(sprite.data() + 2) : 0;
  const int64_t pixels = sprite.size() >= 4 ? static_cast<int64_t>(sprite.size()) - 4 : 0;
  for (int64_t sy = 0; sy < 200; ++sy) {
    for (int64_t sx = 0; sx < 320; ++sx) {
      const uint8_t shown = screen[sy * 320 + sx];
      const int64_t column = sx - x;
      const int64_t row = sy - y;
      const bool covered = width >= 1 && height >= 1 && column >= 0 && column < width && row >= 0 && row < height &&
                           row * width + column < pixels;
      if (covered) {
        Check(shown == sprite[static_cast<size_t>(4 + row * width + column)]);
      } else {
        Check(shown == kUnwritten);
      }
    }
  }

  // As an entry of the sprite's own size, the head is judged as the note would.
  std::vector<uint8_t> entry(sprite);
  entry.resize(tusk::volume::Entry(kSpriteEntry).size, 0);
  // The head is read from the entry, which a sprite of under four bytes leaves padded.
  const int64_t entry_width = S16(entry.data());
  const int64_t entry_height = S16(entry.data() + 2);
  const bool fits =
      entry_width >= 1 && entry_height >= 1 && entry_width * entry_height == static_cast<int64_t>(entry.size()) - 4;
  Check(tusk::volume::CheckEntry(kSpriteEntry, entry).empty() == fits);
  return 0;
}
