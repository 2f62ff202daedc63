#pragma once
// The triangle filler exactly as it was before the filler was rewritten for speed (row
// by row, pixel by pixel, one division per span), kept unchanged as the reference that
// the renderer's filler must match byte for byte.

#include <array>
#include <cstdint>

#include "render3d/triangle_filler.h"

namespace tusk::render3d::reference {

// The filler's working state; nothing in it carries over from one call to the next.
struct ReferenceTriangleFiller {
  struct Corner {
    int32_t x = 0;
    int32_t y = 0;
    int32_t colour = 0;
  };
  std::array<Corner, 3> corners{};  // ordered by y
  // Change per row of x and of colour along the edges 0->1, 1->2 and 0->2.
  int32_t x_slope01 = 0;
  int32_t colour_slope01 = 0;
  int32_t x_slope12 = 0;
  int32_t colour_slope12 = 0;
  int32_t x_slope02 = 0;
  int32_t colour_slope02 = 0;
  // x and colour on the short edge (0->1, then 1->2) and on the long edge (0->2).
  int32_t short_x = 0;
  int32_t short_colour = 0;
  int32_t long_x = 0;
  int32_t long_colour = 0;

  // Draws the triangle into `destination` (the first byte of the frame). Writes only
  // bytes of rows 0..199, columns 0..319.
  void FillTriangle(const ShadedTriangle& triangle, uint8_t* destination);

  // Draws the row segment from xa to xb, both ends included, into the row that starts
  // at `row_start`; ca and cb are the colours (0..255) at xa and xb.
  static void DrawSpan(uint8_t* row_start, int32_t xa, int32_t xb, int32_t ca, int32_t cb);

 private:
  // Draws rows `row` up to but not including `end`; false once a row past the
  // bottom of the frame is reached.
  bool DrawRows(uint8_t* destination, int32_t row, int32_t end, int32_t short_x_slope, int32_t short_colour_slope);
};

}  // namespace tusk::render3d::reference
