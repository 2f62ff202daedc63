#include "render3d/triangle_filler.h"

#include <algorithm>
#include <utility>

#include "render3d/colour_ramp.h"
#include "render3d/fixed_point.h"
#include "render3d/fixed_quotient.h"

namespace tusk::render3d {

namespace {

using Corner = TriangleFiller::Corner;

// Exchanges unless the first is strictly less: equal corners trade places. Written with
// masks rather than a branch (which the compiler would make of selections): the order of
// a mesh's corners is no pattern a branch could learn.
inline void OrderByY(Corner& a, Corner& b) {
  const int32_t exchange = -static_cast<int32_t>(!(a.y < b.y));  // all ones or zero
  const int32_t x = (a.x ^ b.x) & exchange;
  const int32_t y = (a.y ^ b.y) & exchange;
  const int32_t colour = (a.colour ^ b.colour) & exchange;
  a = {a.x ^ x, a.y ^ y, a.colour ^ colour};
  b = {b.x ^ x, b.y ^ y, b.colour ^ colour};
}
inline void OrderByX(Corner& a, Corner& b) {
  if (!(a.x < b.x)) std::swap(a, b);
}

// DrawSpan for any values: the span from xa to xb, both included, with colours ca at xa
// and cb at xb.
inline void AnySpan(uint8_t* row_start, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
  // Equal ends keep their order: the single column gets ca (the step over no width is 0).
  const bool reversed = xb < xa;
  const int32_t left = reversed ? xb : xa;
  const int32_t right = reversed ? xa : xb;
  const int32_t first = std::max(left, 0);
  const int32_t last = std::min(right, kFrameWidth - 1);
  if (first > last) return;
  const int32_t left_colour = reversed ? cb : ca;
  const int32_t right_colour = reversed ? ca : cb;
  const int32_t width = WrapSub(right, left);
  const int32_t step = FixedQuotient(WrapSub(right_colour, left_colour), width);
  // The columns left of the frame only advance the colour: one product gives the same
  // wrapped sum as adding the step once a column.
  const int32_t colour = WrapAdd(ToFixed(left_colour), WrapMul(step, WrapSub(first, left)));
  WriteRamp(row_start, first, last, colour, step);
}

// The same for a row of a triangle whose x values fit 16 bits: ends within 16 bits and
// colours 0..255. The ends are put in order by arithmetic, not by a branch, as the order
// changes from row to row in no pattern a branch could learn.
[[gnu::always_inline]] inline void RowSpan(uint8_t* row_start, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
  const int32_t signed_width = xb - xa;
  const int32_t reversed = signed_width >> 31;  // all ones when xb < xa
  const int32_t left = xa + (signed_width & reversed);
  const int32_t width = (signed_width ^ reversed) - reversed;
  const int32_t right = left + width;
  const int32_t first = GreaterOf(left, 0);
  const int32_t last = LesserOf(right, kFrameWidth - 1);
  if (first > last) return;
  const int32_t signed_change = cb - ca;
  const int32_t left_colour = ca + (signed_change & reversed);
  const int32_t change = (signed_change ^ reversed) - reversed;
  const int32_t step = width < kTableDivisors ? TableFixedQuotient(change, width) : ToFixed(change) / width;
  const int32_t colour = WrapAdd(ToFixed(left_colour), WrapMul(step, first - left));
  WriteRamp(row_start, first, last, colour, step);
}

// Edge values carry half a pixel (half a colour step) added, so that the nearest whole
// number, halves going up, is a shift: Nearest16(v) = (v + 1/2) >> 16. The half can
// carry out of 32 bits only for values of 32767.5 and more, which a triangle whose x
// values fit 16 bits never reaches; other triangles round their x values exactly.
constexpr int32_t kHalf = kFixedOne / 2;

struct EdgeValues {
  int32_t short_x;
  int32_t long_x;
  int32_t short_colour;
  int32_t long_colour;
};

// A triangle's x values and the differences between them fit 16 bits (Narrow), or not.
enum class Columns { Wide, Narrow };

// `count` rows (>= 1) from `row_start` on, all of them inside the frame.
template <Columns kColumns>
[[gnu::always_inline]] inline void DrawRows(uint8_t* row_start, int32_t count, EdgeValues at, const EdgeValues& slope) {
  // Slopes in locals: the frame's bytes could alias them, which would reload them a row.
  const int32_t short_x_slope = slope.short_x;
  const int32_t long_x_slope = slope.long_x;
  const int32_t short_colour_slope = slope.short_colour;
  const int32_t long_colour_slope = slope.long_colour;
  do {
    const int32_t ca = at.short_colour >> 16;
    const int32_t cb = at.long_colour >> 16;
    if constexpr (kColumns == Columns::Wide) {
      AnySpan(row_start, Nearest16(WrapSub(at.short_x, kHalf)), Nearest16(WrapSub(at.long_x, kHalf)), ca, cb);
    } else {
      RowSpan(row_start, at.short_x >> 16, at.long_x >> 16, ca, cb);
    }
    at.short_x = WrapAdd(at.short_x, short_x_slope);
    at.long_x = WrapAdd(at.long_x, long_x_slope);
    at.short_colour = WrapAdd(at.short_colour, short_colour_slope);
    at.long_colour = WrapAdd(at.long_colour, long_colour_slope);
    row_start += kFrameWidth;
  } while (--count > 0);
}

// x or colour on an edge from corner value `start`, `rows` rows on: one product wraps
// exactly as that many additions of the slope do. With the half added.
inline int32_t EdgeValue(int32_t start, int32_t slope, int32_t rows) {
  return WrapAdd(WrapAdd(ToFixed(start), kHalf), WrapMul(slope, rows));
}

#if TUSK_RENDER3D_VECTORS

// Rows drawn four at a time: lane i of every vector belongs to row i of the four.
using Lanes = uint32_t __attribute__((vector_size(16)));
using SignedLanes = int32_t __attribute__((vector_size(16)));
using Doubles = double __attribute__((vector_size(32)));

constexpr int32_t kGroupRows = 4;
constexpr SignedLanes kLaneNumber{0, 1, 2, 3};
constexpr int32_t kWindow = ramp_detail::kWindow;
// A window of 16 columns starting at any column before this one ends within the row.
constexpr int32_t kInsideColumns = kFrameWidth - kWindow + 1;

// value, value + slope, value + 2 slope, value + 3 slope: the slope added to the lanes
// from 1, from 2 and from 3 on, which needs no multiplication a vector unit may lack.
inline Lanes FourRows(int32_t value, int32_t slope) {
  const Lanes s = Lanes{} + static_cast<uint32_t>(slope);
  return (Lanes{} + static_cast<uint32_t>(value)) + (s & Lanes{0, ~0u, ~0u, ~0u}) + (s & Lanes{0, 0, ~0u, ~0u}) +
         (s & Lanes{0, 0, 0, ~0u});
}

// (change * 65536) / width, truncated toward zero, |change| <= 255. Widths of 0..319
// (rows within the frame) multiply by kSpanReciprocals; any width below 65536 divides in
// double precision, where the quotient's distance from the next whole number (at least
// 1 / width) is far more than rounding can move it. Widths of 0 give 0.
template <bool kWithinFrame>
inline SignedLanes Steps(SignedLanes change, SignedLanes width) {
  const Doubles numerator = __builtin_convertvector(change << 16, Doubles);
  if constexpr (kWithinFrame) {
    const Doubles reciprocal{
        kSpanReciprocals[static_cast<uint32_t>(width[0])], kSpanReciprocals[static_cast<uint32_t>(width[1])],
        kSpanReciprocals[static_cast<uint32_t>(width[2])], kSpanReciprocals[static_cast<uint32_t>(width[3])]};
    return __builtin_convertvector(numerator * reciprocal, SignedLanes);
  } else {
    const SignedLanes nonzero = width != 0;
    const Doubles quotient = numerator / __builtin_convertvector(width - ~nonzero, Doubles);
    return __builtin_convertvector(quotient, SignedLanes) & nonzero;
  }
}

// One row of a group: columns window + lead .. window + tail of the row (none when tail
// < lead), `near` holding the colours of columns window, +4, +8 and +12.
[[gnu::always_inline]] inline void GroupRow(uint8_t* row, int32_t window, int32_t lead, int32_t tail, Lanes near,
                                            uint32_t step) {
  using namespace ramp_detail;
  if (tail >= kWindow) {
    WriteLongRamp(row, window + lead, window + tail, near[0] + static_cast<uint32_t>(lead) * step, step);
    return;
  }
  WriteWindow(row, window, lead, tail, RampBytes(near, step));
}

// The slope of an edge of a triangle whose x values and their differences fit 16 bits
// (so does every difference of colours), dy >= 0: the table serves every numerator.
inline int32_t NarrowSlope(int32_t difference, int32_t dy) {
  return dy < kTableDivisors ? TableFixedQuotient(difference, dy) : ToFixed(difference) / dy;
}

// Rows y0 to y2 of a triangle whose x values fit 16 bits (ordered by y, y0 < y2,
// y0 <= 199, y2 >= 0), four at a time. Both short edges are stepped down the whole
// triangle; rows above y1 take edge 0->1, the others edge 1->2. With kClipped false the
// triangle lies between columns 0 and 304: no row needs clipping, and a 16-byte window
// from any row's first column lies within the row.
template <bool kClipped>
void FillGroups(const Corner& c0, const Corner& c1, const Corner& c2, uint8_t* destination) {
  const int32_t dy01 = c1.y - c0.y;
  const int32_t dy12 = c2.y - c1.y;
  const int32_t dy02 = c2.y - c0.y;
  const int32_t upper_x_slope = NarrowSlope(c1.x - c0.x, dy01);
  const int32_t upper_colour_slope = NarrowSlope(c1.colour - c0.colour, dy01);
  const int32_t lower_x_slope = NarrowSlope(c2.x - c1.x, dy12);
  const int32_t lower_colour_slope = NarrowSlope(c2.colour - c1.colour, dy12);
  const int32_t long_x_slope = NarrowSlope(c2.x - c0.x, dy02);
  const int32_t long_colour_slope = NarrowSlope(c2.colour - c0.colour, dy02);

  const int32_t first_row = GreaterOf(c0.y, 0);
  int32_t count = LesserOf(c2.y, kFrameHeight - 1) + 1 - first_row;
  const int32_t from0 = WrapSub(first_row, c0.y);
  const int32_t from1 = WrapSub(first_row, c1.y);
  Lanes upper_x = FourRows(EdgeValue(c0.x, upper_x_slope, from0), upper_x_slope);
  Lanes upper_colour = FourRows(EdgeValue(c0.colour, upper_colour_slope, from0), upper_colour_slope);
  Lanes lower_x = FourRows(EdgeValue(c1.x, lower_x_slope, from1), lower_x_slope);
  Lanes lower_colour = FourRows(EdgeValue(c1.colour, lower_colour_slope, from1), lower_colour_slope);
  Lanes long_x = FourRows(EdgeValue(c0.x, long_x_slope, from0), long_x_slope);
  Lanes long_colour = FourRows(EdgeValue(c0.colour, long_colour_slope, from0), long_colour_slope);
  const Lanes upper_x_step = Lanes{} + static_cast<uint32_t>(upper_x_slope) * kGroupRows;
  const Lanes upper_colour_step = Lanes{} + static_cast<uint32_t>(upper_colour_slope) * kGroupRows;
  const Lanes lower_x_step = Lanes{} + static_cast<uint32_t>(lower_x_slope) * kGroupRows;
  const Lanes lower_colour_step = Lanes{} + static_cast<uint32_t>(lower_colour_slope) * kGroupRows;
  const Lanes long_x_step = Lanes{} + static_cast<uint32_t>(long_x_slope) * kGroupRows;
  const Lanes long_colour_step = Lanes{} + static_cast<uint32_t>(long_colour_slope) * kGroupRows;
  // Rows still above y1 in the group.
  SignedLanes rows_to_middle = (SignedLanes{} + WrapSub(c1.y, first_row)) - kLaneNumber;
  uint8_t* row_start = destination + kRowOffsetTable[static_cast<uint32_t>(first_row)];

  for (;;) {
    const Lanes upper = reinterpret_cast<Lanes>(rows_to_middle > 0);
    const Lanes short_x = (upper_x & upper) | (lower_x & ~upper);
    const Lanes short_colour = (upper_colour & upper) | (lower_colour & ~upper);
    const SignedLanes xa = reinterpret_cast<SignedLanes>(short_x) >> 16;
    const SignedLanes xb = reinterpret_cast<SignedLanes>(long_x) >> 16;
    const SignedLanes ca = reinterpret_cast<SignedLanes>(short_colour) >> 16;
    const SignedLanes cb = reinterpret_cast<SignedLanes>(long_colour) >> 16;
    // Rows past the last (in the last group) take no width and no colour change.
    const SignedLanes in_triangle = kLaneNumber < count;
    // The ends in order as in RowSpan: equal ends keep the short edge's colour.
    const SignedLanes signed_width = (xb - xa) & in_triangle;
    const SignedLanes reversed = signed_width >> 31;
    const SignedLanes left = xa + (signed_width & reversed);
    const SignedLanes width = (signed_width ^ reversed) - reversed;
    const SignedLanes signed_change = (cb - ca) & in_triangle;
    const SignedLanes left_colour = ca + (signed_change & reversed);
    const SignedLanes change = (signed_change ^ reversed) - reversed;
    const Lanes step = reinterpret_cast<Lanes>(Steps<!kClipped>(change, width));
    // The first column of each row's 16-byte window, and the columns of the row within
    // it (lead..tail). Rows with nothing to draw (past the last, or beside the frame)
    // get an empty window, in the group's first row (so no branch decides how many rows
    // a group has).
    SignedLanes window = left;
    SignedLanes lead = SignedLanes{};
    SignedLanes tail = width;
    Lanes colour = reinterpret_cast<Lanes>(left_colour << 16);
    SignedLanes drawn = in_triangle;
    if constexpr (kClipped) {
      const SignedLanes first = left & (left > 0);
      const SignedLanes right = left + width;
      const SignedLanes last = right - ((right - (kFrameWidth - 1)) & (right > kFrameWidth - 1));
      window = first - ((first - (kFrameWidth - kWindow)) & (first > kFrameWidth - kWindow));
      lead = first - window;
      tail = last - window;
      drawn &= first <= last;
      // The columns from the left end to the window only advance the colour: one
      // product wraps exactly as adding the step once a column does.
      colour += step * reinterpret_cast<Lanes>(window - left);
    }
    window = (window & drawn) | ((SignedLanes{} + window[0]) & ~drawn);
    lead &= drawn;
    tail |= ~drawn;
    // Columns +0, +4, +8 and +12 of the four windows, turned into one vector a row.
    const Lanes colour4 = colour + (step << 2);
    const Lanes colour8 = colour + (step << 3);
    const Lanes colour12 = colour4 + (step << 3);
    const Lanes low01 = __builtin_shufflevector(colour, colour4, 0, 4, 1, 5);
    const Lanes high01 = __builtin_shufflevector(colour, colour4, 2, 6, 3, 7);
    const Lanes low23 = __builtin_shufflevector(colour8, colour12, 0, 4, 1, 5);
    const Lanes high23 = __builtin_shufflevector(colour8, colour12, 2, 6, 3, 7);
    const int32_t row_bytes[] = {0, kFrameWidth & in_triangle[1], 2 * kFrameWidth & in_triangle[2],
                                 3 * kFrameWidth & in_triangle[3]};
    GroupRow(row_start, window[0], lead[0], tail[0], __builtin_shufflevector(low01, low23, 0, 1, 4, 5), step[0]);
    GroupRow(row_start + row_bytes[1], window[1], lead[1], tail[1], __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
             step[1]);
    GroupRow(row_start + row_bytes[2], window[2], lead[2], tail[2], __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
             step[2]);
    GroupRow(row_start + row_bytes[3], window[3], lead[3], tail[3], __builtin_shufflevector(high01, high23, 2, 3, 6, 7),
             step[3]);
    count -= kGroupRows;
    if (count <= 0) return;

    row_start += kGroupRows * kFrameWidth;
    rows_to_middle -= kGroupRows;
    upper_x += upper_x_step;
    upper_colour += upper_colour_step;
    lower_x += lower_x_step;
    lower_colour += lower_colour_step;
    long_x += long_x_step;
    long_colour += long_colour_step;
  }
}

#endif

// Rows y0 to y2 of a triangle ordered by y with y0 < y2, y0 <= 199 and y2 >= 0.
template <Columns kColumns>
void FillRows(const Corner& c0, const Corner& c1, const Corner& c2, uint8_t* destination) {
  const int32_t dy01 = c1.y - c0.y;
  const int32_t dy12 = c2.y - c1.y;
  const int32_t dy02 = c2.y - c0.y;
  const int32_t long_x_slope = FixedQuotient(c2.x - c0.x, dy02);
  const int32_t long_colour_slope = FixedQuotient(c2.colour - c0.colour, dy02);

  // Upper part: rows y0 up to, not including, y1; those above the frame only step.
  const int32_t upper_first = GreaterOf(c0.y, 0);
  const int32_t upper_end = LesserOf(c1.y, kFrameHeight);
  if (upper_first < upper_end) {
    const EdgeValues slope{FixedQuotient(c1.x - c0.x, dy01), long_x_slope, FixedQuotient(c1.colour - c0.colour, dy01),
                           long_colour_slope};
    const int32_t rows = WrapSub(upper_first, c0.y);
    const EdgeValues at{EdgeValue(c0.x, slope.short_x, rows), EdgeValue(c0.x, long_x_slope, rows),
                        EdgeValue(c0.colour, slope.short_colour, rows), EdgeValue(c0.colour, long_colour_slope, rows)};
    DrawRows<kColumns>(destination + kRowOffsetTable[static_cast<uint32_t>(upper_first)], upper_end - upper_first, at,
                       slope);
  }
  // A triangle reaching past the bottom row ends there.
  if (c1.y >= kFrameHeight) return;

  // Lower part: rows y1 to y2, both included, the short edge starting again at corner 1.
  const int32_t lower_first = GreaterOf(c1.y, 0);
  const int32_t lower_end = LesserOf(c2.y, kFrameHeight - 1) + 1;
  const EdgeValues slope{FixedQuotient(c2.x - c1.x, dy12), long_x_slope, FixedQuotient(c2.colour - c1.colour, dy12),
                         long_colour_slope};
  const int32_t short_rows = WrapSub(lower_first, c1.y);
  const int32_t long_rows = WrapSub(lower_first, c0.y);
  const EdgeValues at{EdgeValue(c1.x, slope.short_x, short_rows), EdgeValue(c0.x, long_x_slope, long_rows),
                      EdgeValue(c1.colour, slope.short_colour, short_rows),
                      EdgeValue(c0.colour, long_colour_slope, long_rows)};
  DrawRows<kColumns>(destination + kRowOffsetTable[static_cast<uint32_t>(lower_first)], lower_end - lower_first, at,
                     slope);
}

}  // namespace

void TriangleFiller::DrawSpan(uint8_t* row_start, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
  AnySpan(row_start, xa, xb, ca, cb);
}

namespace {

// The whole filler; kGroups: rows four at a time where the compiler has vector lanes.
template <bool kGroups>
void Fill(const ShadedTriangle& triangle, uint8_t* destination) {
  Corner c0{triangle.x0, triangle.y0, triangle.colour0};
  Corner c1{triangle.x1, triangle.y1, triangle.colour1};
  Corner c2{triangle.x2, triangle.y2, triangle.colour2};
  OrderByY(c0, c1);
  OrderByY(c0, c2);
  OrderByY(c1, c2);

  if (c0.y >= kFrameHeight || c2.y < 0) return;

  // When every x and every difference of two fits 16 bits, the edges' 16.16 values never
  // wrap and every row lies between the leftmost and the rightmost corner.
  const int32_t min_x = LesserOf(c0.x, LesserOf(c1.x, c2.x));
  const int32_t max_x = GreaterOf(c0.x, GreaterOf(c1.x, c2.x));
  const bool narrow = min_x >= -32768 && max_x <= 32767 && max_x - min_x <= 32767;
  if (narrow && (max_x < 0 || min_x >= kFrameWidth)) return;

  if (c0.y == c2.y) {
    // One row: only the outermost corners count; the middle corner's colour plays no part.
    OrderByX(c0, c1);
    OrderByX(c0, c2);
    OrderByX(c1, c2);
    TriangleFiller::DrawSpan(destination + kRowOffsetTable[static_cast<uint32_t>(c0.y)], c2.x, c0.x, c2.colour,
                             c0.colour);
    return;
  }
  if (!narrow) {
    FillRows<Columns::Wide>(c0, c1, c2, destination);
    return;
  }
#if TUSK_RENDER3D_VECTORS
  if constexpr (kGroups) {
    if (min_x >= 0 && max_x < kInsideColumns) {
      FillGroups<false>(c0, c1, c2, destination);
    } else {
      FillGroups<true>(c0, c1, c2, destination);
    }
    return;
  }
#endif
  FillRows<Columns::Narrow>(c0, c1, c2, destination);
}

}  // namespace

void TriangleFiller::FillTriangle(const ShadedTriangle& triangle, uint8_t* destination) {
  Fill<TUSK_RENDER3D_VECTORS != 0>(triangle, destination);
}

void TriangleFiller::FillTriangleRowByRow(const ShadedTriangle& triangle, uint8_t* destination) {
  Fill<false>(triangle, destination);
}

}  // namespace tusk::render3d
