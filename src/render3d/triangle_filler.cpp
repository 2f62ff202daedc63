#include "render3d/triangle_filler.h"

#include <algorithm>
#include <utility>

#include "render3d/colour_ramp.h"
#include "render3d/fixed_point.h"
#include "render3d/fixed_quotient.h"

namespace tusk::render3d {

namespace {

using Corner = TriangleFiller::Corner;

// Exchanges unless the first is strictly less: equal corners trade places. Written as
// selections: the order of a mesh's corners is no pattern a branch could learn.
inline void OrderByY(Corner& a, Corner& b) {
  const bool exchange = !(a.y < b.y);
  const Corner first = exchange ? b : a;
  const Corner second = exchange ? a : b;
  a = first;
  b = second;
}
inline void OrderByX(Corner& a, Corner& b) {
  if (!(a.x < b.x)) std::swap(a, b);
}

// drawSpan for any values: the span from xa to xb, both included, with colours ca at xa
// and cb at xb.
inline void AnySpan(uint8_t* rowStart, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
  // Equal ends keep their order: the single column gets ca (the step over no width is 0).
  const bool reversed = xb < xa;
  const int32_t left = reversed ? xb : xa;
  const int32_t right = reversed ? xa : xb;
  const int32_t first = std::max(left, 0);
  const int32_t last = std::min(right, kFrameWidth - 1);
  if (first > last) return;
  const int32_t left_colour = reversed ? cb : ca;
  const int32_t right_colour = reversed ? ca : cb;
  const int32_t width = wrapSub(right, left);
  const int32_t step = fixedQuotient(wrapSub(right_colour, left_colour), width);
  // The columns left of the frame only advance the colour: one product gives the same
  // wrapped sum as adding the step once a column.
  const int32_t colour = wrapAdd(toFixed(left_colour), wrapMul(step, wrapSub(first, left)));
  writeRamp(rowStart, first, last, colour, step);
}

// The same for a row of a triangle whose x values fit 16 bits: ends within 16 bits and
// colours 0..255. The ends are put in order by arithmetic, not by a branch, as the order
// changes from row to row in no pattern a branch could learn.
[[gnu::always_inline]] inline void RowSpan(uint8_t* rowStart, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
  const int32_t signed_width = xb - xa;
  const int32_t reversed = signed_width >> 31;  // all ones when xb < xa
  const int32_t left = xa + (signed_width & reversed);
  const int32_t width = (signed_width ^ reversed) - reversed;
  const int32_t right = left + width;
  const int32_t first = std::max(left, 0);
  const int32_t last = std::min(right, kFrameWidth - 1);
  if (first > last) return;
  const int32_t signed_change = cb - ca;
  const int32_t left_colour = ca + (signed_change & reversed);
  const int32_t change = (signed_change ^ reversed) - reversed;
  const int32_t step = width < kTableDivisors ? tableFixedQuotient(change, width) : toFixed(change) / width;
  const int32_t colour = wrapAdd(toFixed(left_colour), wrapMul(step, first - left));
  writeRamp(rowStart, first, last, colour, step);
}

// Edge values carry half a pixel (half a colour step) added, so that the nearest whole
// number, halves going up, is a shift: nearest16(v) = (v + 1/2) >> 16. The half can
// carry out of 32 bits only for values of 32767.5 and more, which a triangle whose x
// values fit 16 bits never reaches; other triangles round their x values exactly.
constexpr int32_t kHalf = kFixedOne / 2;

struct EdgeValues {
  int32_t short_x;
  int32_t long_x;
  int32_t short_colour;
  int32_t long_colour;
};

// `count` rows (>= 1) from `rowStart` on, all of them inside the frame. kWideX: the
// triangle's x values or their differences leave 16 bits.
template <bool kWideX>
[[gnu::always_inline]] inline void DrawRows(uint8_t* rowStart, int32_t count, EdgeValues at, const EdgeValues& slope) {
  // Slopes in locals: the frame's bytes could alias them, which would reload them a row.
  const int32_t short_x_slope = slope.short_x;
  const int32_t long_x_slope = slope.long_x;
  const int32_t short_colour_slope = slope.short_colour;
  const int32_t long_colour_slope = slope.long_colour;
  do {
    const int32_t ca = at.short_colour >> 16;
    const int32_t cb = at.long_colour >> 16;
    if constexpr (kWideX) {
      AnySpan(rowStart, nearest16(wrapSub(at.short_x, kHalf)), nearest16(wrapSub(at.long_x, kHalf)), ca, cb);
    } else {
      RowSpan(rowStart, at.short_x >> 16, at.long_x >> 16, ca, cb);
    }
    at.short_x = wrapAdd(at.short_x, short_x_slope);
    at.long_x = wrapAdd(at.long_x, long_x_slope);
    at.short_colour = wrapAdd(at.short_colour, short_colour_slope);
    at.long_colour = wrapAdd(at.long_colour, long_colour_slope);
    rowStart += kFrameWidth;
  } while (--count > 0);
}

// x or colour on an edge from corner value `start`, `rows` rows on: one product wraps
// exactly as that many additions of the slope do. With the half added.
inline int32_t EdgeValue(int32_t start, int32_t slope, int32_t rows) {
  return wrapAdd(wrapAdd(toFixed(start), kHalf), wrapMul(slope, rows));
}

// Rows y0 to y2 of a triangle ordered by y with y0 < y2, y0 <= 199 and y2 >= 0.
template <bool kWideX>
void FillRows(const Corner& c0, const Corner& c1, const Corner& c2, uint8_t* destination) {
  const int32_t dy01 = c1.y - c0.y;
  const int32_t dy12 = c2.y - c1.y;
  const int32_t dy02 = c2.y - c0.y;
  const int32_t long_x_slope = fixedQuotient(c2.x - c0.x, dy02);
  const int32_t long_colour_slope = fixedQuotient(c2.colour - c0.colour, dy02);

  // Upper part: rows y0 up to, not including, y1; those above the frame only step.
  const int32_t upper_first = std::max(c0.y, 0);
  const int32_t upper_end = std::min(c1.y, kFrameHeight);
  if (upper_first < upper_end) {
    const EdgeValues slope{fixedQuotient(c1.x - c0.x, dy01), long_x_slope, fixedQuotient(c1.colour - c0.colour, dy01),
                           long_colour_slope};
    const int32_t rows = wrapSub(upper_first, c0.y);
    const EdgeValues at{EdgeValue(c0.x, slope.short_x, rows), EdgeValue(c0.x, long_x_slope, rows),
                        EdgeValue(c0.colour, slope.short_colour, rows), EdgeValue(c0.colour, long_colour_slope, rows)};
    DrawRows<kWideX>(destination + RowOffsetTable[static_cast<uint32_t>(upper_first)], upper_end - upper_first, at,
                     slope);
  }
  // A triangle reaching past the bottom row ends there.
  if (c1.y >= kFrameHeight) return;

  // Lower part: rows y1 to y2, both included, the short edge starting again at corner 1.
  const int32_t lower_first = std::max(c1.y, 0);
  const int32_t lower_end = std::min(c2.y, kFrameHeight - 1) + 1;
  const EdgeValues slope{fixedQuotient(c2.x - c1.x, dy12), long_x_slope, fixedQuotient(c2.colour - c1.colour, dy12),
                         long_colour_slope};
  const int32_t short_rows = wrapSub(lower_first, c1.y);
  const int32_t long_rows = wrapSub(lower_first, c0.y);
  const EdgeValues at{EdgeValue(c1.x, slope.short_x, short_rows), EdgeValue(c0.x, long_x_slope, long_rows),
                      EdgeValue(c1.colour, slope.short_colour, short_rows),
                      EdgeValue(c0.colour, long_colour_slope, long_rows)};
  DrawRows<kWideX>(destination + RowOffsetTable[static_cast<uint32_t>(lower_first)], lower_end - lower_first, at, slope);
}

}  // namespace

void TriangleFiller::drawSpan(uint8_t* rowStart, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
  AnySpan(rowStart, xa, xb, ca, cb);
}

void TriangleFiller::fillTriangle(const ShadedTriangle& triangle, uint8_t* destination) {
  Corner c0{triangle.x0, triangle.y0, triangle.colour0};
  Corner c1{triangle.x1, triangle.y1, triangle.colour1};
  Corner c2{triangle.x2, triangle.y2, triangle.colour2};
  OrderByY(c0, c1);
  OrderByY(c0, c2);
  OrderByY(c1, c2);

  if (c0.y >= kFrameHeight || c2.y < 0) return;

  // When every x and every difference of two fits 16 bits, the edges' 16.16 values never
  // wrap and every row lies between the leftmost and the rightmost corner.
  const int32_t min_x = std::min({c0.x, c1.x, c2.x});
  const int32_t max_x = std::max({c0.x, c1.x, c2.x});
  const bool narrow = min_x >= -32768 && max_x <= 32767 && max_x - min_x <= 32767;
  if (narrow && (max_x < 0 || min_x >= kFrameWidth)) return;

  if (c0.y == c2.y) {
    // One row: only the outermost corners count; the middle corner's colour plays no part.
    OrderByX(c0, c1);
    OrderByX(c0, c2);
    OrderByX(c1, c2);
    drawSpan(destination + RowOffsetTable[static_cast<uint32_t>(c0.y)], c2.x, c0.x, c2.colour, c0.colour);
    return;
  }
  if (narrow) {
    FillRows<false>(c0, c1, c2, destination);
  } else {
    FillRows<true>(c0, c1, c2, destination);
  }
}

}  // namespace tusk::render3d
