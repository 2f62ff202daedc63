#pragma once
// The buffers the scenes share: the scene picture and palette, the two picture slots
// the panorama takes from the high pool, the colour-cycling scene's doubled palette and
// sprite, and the constant black and white palettes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "volume/volume_directory.h"

namespace tusk::fx {

using Picture = std::array<uint8_t, volume::kPictureBytes>;
using Palette = std::array<uint8_t, volume::kPaletteEntryBytes>;

// A palette twice back to back, so that any 256 consecutive entries of a rotation are one
// contiguous window.
inline constexpr size_t kDoubledPaletteBytes = 2 * volume::kPaletteEntryBytes;
// Room for the sprite entry: a signed 16-bit width and height, then the pixel rows.
inline constexpr size_t kSpriteBufferBytes = 18000;

inline constexpr Palette kBlackPalette = [] {
  Palette p{};
  p.fill(0);
  return p;
}();
inline constexpr Palette kWhitePalette = [] {
  Palette p{};
  p.fill(63);
  return p;
}();

struct SceneBuffers {
  Picture scene_picture{};
  Palette scene_palette{};
  uint8_t* picture_slot_a = nullptr;  // 64004 bytes each, from the high pool
  uint8_t* picture_slot_b = nullptr;
  std::array<uint8_t, kDoubledPaletteBytes> doubled_palette{};
  std::array<uint8_t, kSpriteBufferBytes> sprite_buffer{};
};

// The 64000 pixels of a picture, behind its 4-byte header.
inline const uint8_t* PicturePixels(const uint8_t* picture) { return picture + volume::kPictureHeaderBytes; }
inline std::span<uint8_t> PictureSpan(uint8_t* picture) { return {picture, volume::kPictureBytes}; }

}  // namespace tusk::fx
