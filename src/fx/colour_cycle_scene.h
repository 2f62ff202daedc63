#pragma once
// A picture whose colours flow by palette rotation while a sprite slides in and out.
//
// The scene switches back to graphics mode, draws the picture once, then runs 1480
// frames of one retrace each: a palette step every frame and, from frame 400 on, the
// sprite at its stage's position. Nothing restores the picture under the sprite, so it
// leaves a smear of its edge columns behind. Colour indices 0 and 1 are held at black
// and (60, 60, 60).

#include <cstdint>
#include <span>

#include "fx/palette_fader.h"
#include "fx/stage.h"
#include "volume/volume_directory.h"

namespace tusk::fx {

inline constexpr size_t kSpriteHeadBytes = volume::kSpriteHeadBytes;
inline constexpr int32_t kSpriteY = 100;

// Where the sprite stands on frame `frame` (0..1479) of the scene; during the first
// stage (frames 0..399) it is not drawn.
struct SpritePlacement {
  bool drawn = false;
  int32_t x = 0;
};
SpritePlacement ColourCycleSpriteAt(int32_t frame);

// Draws a sprite image (signed 16-bit width, signed 16-bit height, then the rows) into
// a 320 x 200 frame with its top-left pixel at (x, y). Every pixel is copied, colour 0
// included; rows and columns off the frame are skipped one by one. An image with width
// or height below 1 draws nothing, and pixels whose bytes lie past the end of `image`
// are not drawn.
void BlitSprite(std::span<const uint8_t> image, uint8_t* frame, int32_t x, int32_t y);

void ColourCycleScene(Stage& stage);

}  // namespace tusk::fx
