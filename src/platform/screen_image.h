#pragma once
// A displayed frame as the viewer sees it, in 8-bit RGB: graphics at 320 x 200 in the
// palette in force, the text screen at 720 x 400 (80 x 25 cells of 9 x 16 pixels).
// Both are meant to be shown at 4:3.

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace tusk::platform {

inline constexpr int kTextImageWidth = 720;
inline constexpr int kTextImageHeight = 400;

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row, alpha 0xFF
};

void RenderScreenImage(const DisplayFrame& frame, ScreenImage& image);

}  // namespace tusk::platform
