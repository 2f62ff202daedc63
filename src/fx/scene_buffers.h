#pragma once
// The buffers the scenes share: the scene picture and palette, the two picture slots
// the panorama takes from the high pool, and the constant black and white palettes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "volume/volume_directory.h"

namespace tusk::fx {

using Picture = std::array<uint8_t, volume::kPictureBytes>;
using Palette = std::array<uint8_t, volume::kPaletteEntryBytes>;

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
};

// The 64000 pixels of a picture, behind its 4-byte header.
inline const uint8_t* PicturePixels(const uint8_t* picture) { return picture + volume::kPictureHeaderBytes; }
inline std::span<uint8_t> PictureSpan(uint8_t* picture) { return {picture, volume::kPictureBytes}; }

}  // namespace tusk::fx
