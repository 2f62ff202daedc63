#include "reference_triangle_filler.h"

#include <utility>

#include "render3d/fixed_point.h"

namespace tusk::render3d::reference {

namespace {

using Corner = ReferenceTriangleFiller::Corner;

// Exchanges unless the first is strictly less: equal corners trade places.
inline void OrderByY(Corner& a, Corner& b) {
  if (!(a.y < b.y)) std::swap(a, b);
}
inline void OrderByX(Corner& a, Corner& b) {
  if (!(a.x < b.x)) std::swap(a, b);
}

// (difference * 65536) / dy, truncated toward zero; 0 for a flat edge.
inline int32_t Slope(int32_t difference, int32_t dy) { return dy == 0 ? 0 : ToFixed(difference) / dy; }

// The span itself, written into every row loop rather than called.
inline void Span(uint8_t* row_start, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
  if (xa == xb) {
    if (xa >= 0 && xa < kFrameWidth) row_start[xa] = static_cast<uint8_t>(ca);
    return;
  }
  int32_t left = xa;
  int32_t right = xb;
  int32_t left_colour = ca;
  int32_t right_colour = cb;
  if (xb < xa) {
    left = xb;
    right = xa;
    left_colour = cb;
    right_colour = ca;
  }
  if (right < 0 || left >= kFrameWidth) return;
  const int32_t step = ToFixed(right_colour - left_colour) / (right - left);
  int32_t colour = ToFixed(left_colour);
  int32_t x = left;
  if (x < 0) {
    // The columns left of the frame only advance the colour: -x additions of the step,
    // which wrap exactly as one product does.
    colour = WrapAdd(colour, WrapMul(step, -x));
    x = 0;
  }
  // Columns right of the frame would only advance a colour that is never written.
  const int32_t last = right < kFrameWidth ? right : kFrameWidth - 1;
  for (; x <= last; ++x) {
    row_start[x] = ColourByte(colour);
    colour = WrapAdd(colour, step);
  }
}

}  // namespace

void ReferenceTriangleFiller::DrawSpan(uint8_t* row_start, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
  Span(row_start, xa, xb, ca, cb);
}

bool ReferenceTriangleFiller::DrawRows(uint8_t* destination, int32_t row, int32_t end, int32_t short_x_slope,
                                       int32_t short_colour_slope) {
  // The edges step in locals: the frame's bytes could alias the members, which would
  // otherwise be reloaded after every span.
  int32_t sx = short_x;
  int32_t lx = long_x;
  int32_t sc = short_colour;
  int32_t lc = long_colour;
  const int32_t long_x_slope = x_slope02;
  const int32_t long_colour_slope = colour_slope02;
  bool inside = true;
  for (; row != end; ++row) {
    if (row >= kFrameHeight) {
      inside = false;
      break;
    }
    if (row >= 0) {
      Span(destination + kRowOffsetTable[static_cast<uint32_t>(row)], Nearest16(sx), Nearest16(lx), Nearest16(sc),
           Nearest16(lc));
    }
    sx = WrapAdd(sx, short_x_slope);
    lx = WrapAdd(lx, long_x_slope);
    sc = WrapAdd(sc, short_colour_slope);
    lc = WrapAdd(lc, long_colour_slope);
  }
  short_x = sx;
  long_x = lx;
  short_colour = sc;
  long_colour = lc;
  return inside;
}

void ReferenceTriangleFiller::FillTriangle(const ShadedTriangle& triangle, uint8_t* destination) {
  corners = {{{triangle.x0, triangle.y0, triangle.colour0},
              {triangle.x1, triangle.y1, triangle.colour1},
              {triangle.x2, triangle.y2, triangle.colour2}}};
  Corner& c0 = corners[0];
  Corner& c1 = corners[1];
  Corner& c2 = corners[2];
  OrderByY(c0, c1);
  OrderByY(c0, c2);
  OrderByY(c1, c2);

  if (c0.y >= kFrameHeight || c2.y < 0) return;

  if (c0.y == c2.y) {
    // One row: only the outermost corners count; the middle corner's colour plays no part.
    OrderByX(c0, c1);
    OrderByX(c0, c2);
    OrderByX(c1, c2);
    DrawSpan(destination + kRowOffsetTable[static_cast<uint32_t>(c0.y)], c2.x, c0.x, c2.colour, c0.colour);
    return;
  }

  x_slope01 = Slope(c1.x - c0.x, c1.y - c0.y);
  colour_slope01 = Slope(c1.colour - c0.colour, c1.y - c0.y);
  x_slope12 = Slope(c2.x - c1.x, c2.y - c1.y);
  colour_slope12 = Slope(c2.colour - c1.colour, c2.y - c1.y);
  x_slope02 = Slope(c2.x - c0.x, c2.y - c0.y);
  colour_slope02 = Slope(c2.colour - c0.colour, c2.y - c0.y);

  // Upper part: rows y0 up to, not including, y1.
  short_x = long_x = ToFixed(c0.x);
  short_colour = long_colour = ToFixed(c0.colour);
  if (!DrawRows(destination, c0.y, c1.y, x_slope01, colour_slope01)) return;

  // Lower part: rows y1 to y2, both included; the long edge goes on where it was.
  short_x = ToFixed(c1.x);
  short_colour = ToFixed(c1.colour);
  DrawRows(destination, c1.y, c2.y + 1, x_slope12, colour_slope12);
}

}  // namespace tusk::render3d::reference
