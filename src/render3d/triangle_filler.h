#pragma once
// Gouraud triangle filling into a 320 x 200 frame of colour indices. Colours run
// linearly down the edges and across every row in 16.16 fixed point; every row and
// pixel is clipped to the frame, so corners may lie anywhere off the screen.

#include <array>
#include <cstdint>

#include "machine/display.h"

namespace tusk::render3d {

inline constexpr int32_t kFrameWidth = machine::kScreenWidth;
inline constexpr int32_t kFrameHeight = machine::kScreenHeight;

// Corner coordinates in pixels (x and their differences within the signed 16-bit
// range) and corner colours.
struct ShadedTriangle {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  uint8_t colour0 = 0;
  uint8_t colour1 = 0;
  uint8_t colour2 = 0;
};

// Entry y is y * 320: row starts are looked up, not multiplied.
inline constexpr std::array<uint32_t, kFrameHeight> kRowOffsetTable = [] {
  std::array<uint32_t, kFrameHeight> table{};
  for (uint32_t y = 0; y < table.size(); ++y) table[y] = y * static_cast<uint32_t>(kFrameWidth);
  return table;
}();

// The filler. Nothing carries over from one call to the next: a triangle's corners,
// slopes and edge values are the working state of one call.
struct TriangleFiller {
  struct Corner {
    int32_t x = 0;
    int32_t y = 0;
    int32_t colour = 0;
  };

  // Draws the triangle into `destination` (the first byte of the frame). Writes only
  // bytes of rows 0..199, columns 0..319; bytes beside a short span in its row may be
  // read and written back as they were.
  void FillTriangle(const ShadedTriangle& triangle, uint8_t* destination);

  // The same, one row after the other: what FillTriangle does where the compiler has no
  // vector extensions (it draws four rows at a time otherwise).
  static void FillTriangleRowByRow(const ShadedTriangle& triangle, uint8_t* destination);

  // Draws the row segment from xa to xb, both ends included, into the row that starts
  // at `row_start` (320 bytes, of which bytes beside the segment may be written back as
  // they were); ca and cb are the colours (0..255) at xa and xb.
  static void DrawSpan(uint8_t* row_start, int32_t xa, int32_t xb, int32_t ca, int32_t cb);
};

}  // namespace tusk::render3d
