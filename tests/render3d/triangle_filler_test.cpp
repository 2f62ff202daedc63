#include "render3d/triangle_filler.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render3d/fixed_point.h"

namespace tusk::render3d {
namespace {

constexpr uint8_t kUntouched = 0xEE;

struct Frame {
  std::array<uint8_t, 64000> pixels;
  Frame() { pixels.fill(kUntouched); }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y * 320 + x)]; }
  uint8_t* Row(int y) { return pixels.data() + y * 320; }
  // The written columns of a row as [first, last], or {-1, -1} for none; the row must
  // be written without gaps.
  std::pair<int, int> Span(int y) const {
    int first = -1;
    int last = -1;
    for (int x = 0; x < 320; ++x) {
      if (At(x, y) == kUntouched) continue;
      if (first < 0) first = x;
      EXPECT_TRUE(last < 0 || last == x - 1) << "gap in row " << y;
      last = x;
    }
    return {first, last};
  }
  int Written() const {
    int n = 0;
    for (uint8_t p : pixels) n += p != kUntouched ? 1 : 0;
    return n;
  }
};

ShadedTriangle Tri(int32_t x0, int32_t y0, int c0, int32_t x1, int32_t y1, int c1, int32_t x2, int32_t y2, int c2) {
  return {x0, y0, x1, y1, x2, y2, static_cast<uint8_t>(c0), static_cast<uint8_t>(c1), static_cast<uint8_t>(c2)};
}

TEST(Nearest16, RoundsHalvesUp) {
  struct Case {
    int32_t fixed;
    int32_t whole;
  };
  const Case cases[] = {{ToFixed(2) + 32768, 3},   {-32768, 0},
                        {ToFixed(-2) + 32768, -1}, {ToFixed(1) + 32767, 1},
                        {ToFixed(-1) - 1, -1},     {ToFixed(-1) - 32769, -2},
                        {ToFixed(319), 319},       {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(Nearest16(c.fixed), c.whole) << c.fixed;
}

TEST(RowOffsetTable, HoldsTheStartOfEveryRow) {
  for (uint32_t y = 0; y < 200; ++y) EXPECT_EQ(kRowOffsetTable[y], y * 320);
}

TEST(FillTriangle, ThreeCornersAtOnePointWriteOnePixelInTheThirdCornersColour) {
  Frame f;
  TriangleFiller filler;
  filler.FillTriangle(Tri(7, 9, 10, 7, 9, 20, 7, 9, 30), f.pixels.data());
  EXPECT_EQ(f.Written(), 1);
  EXPECT_EQ(f.At(7, 9), 30);
}

TEST(FillTriangle, OneRowRunsFromTheOutermostCornersAndIgnoresTheMiddleColour) {
  Frame f;
  TriangleFiller filler;
  filler.FillTriangle(Tri(30, 5, 40, 10, 5, 200, 20, 5, 100), f.pixels.data());
  EXPECT_EQ(f.Written(), 21);
  for (int x = 10; x <= 30; ++x) EXPECT_EQ(f.At(x, 5), 200 - 8 * (x - 10)) << x;
  EXPECT_EQ(f.At(20, 5), 120);
}

TEST(FillTriangle, OneRowExchangesCornersOfEqualX) {
  // Sorted by y (all equal: reversed), then by x with exchanges on equal x: the span
  // starts at column 5 in the colour of the first corner given.
  Frame f;
  TriangleFiller filler;
  filler.FillTriangle(Tri(5, 5, 10, 5, 5, 20, 8, 5, 30), f.pixels.data());
  EXPECT_EQ(f.Span(5), (std::pair<int, int>{5, 8}));
  EXPECT_EQ(f.At(5, 5), 10);
  EXPECT_EQ(f.At(6, 5), 16);
  EXPECT_EQ(f.At(7, 5), 23);
  EXPECT_EQ(f.At(8, 5), 29);  // the truncated step ends one below 30
}

TEST(FillTriangle, AVerticalLineStepsTheColourDownBothParts) {
  Frame f;
  TriangleFiller filler;
  filler.FillTriangle(Tri(50, 10, 10, 50, 12, 20, 50, 14, 30), f.pixels.data());
  EXPECT_EQ(f.Written(), 5);
  const int expected[] = {10, 15, 20, 25, 30};
  for (int y = 10; y <= 14; ++y) EXPECT_EQ(f.At(50, y), expected[y - 10]) << y;
}

TEST(FillTriangle, EdgesRoundToTheNearestColumnWithHalvesGoingUp) {
  struct Case {
    ShadedTriangle triangle;
    std::vector<std::pair<int, int>> spans;  // rows from the triangle's top
    int top;
  };
  const Case cases[] = {
      // x of 1.5 on row 1 becomes 2; row 2 starts exactly at the middle corner.
      {Tri(0, 0, 8, 3, 2, 8, 0, 4, 8), {{0, 0}, {0, 2}, {0, 3}, {0, 2}, {0, 0}}, 0},
      // 2.5 on row 1 becomes 3.
      {Tri(0, 0, 8, 5, 0, 8, 0, 2, 8), {{0, 5}, {0, 3}, {0, 0}}, 0},
      // The same triangle with its corners given in another order.
      {Tri(0, 2, 8, 0, 0, 8, 5, 0, 8), {{0, 5}, {0, 3}, {0, 0}}, 0},
  };
  for (const Case& c : cases) {
    Frame f;
    TriangleFiller filler;
    filler.FillTriangle(c.triangle, f.pixels.data());
    int count = 0;
    for (size_t r = 0; r < c.spans.size(); ++r) {
      EXPECT_EQ(f.Span(c.top + static_cast<int>(r)), c.spans[r]) << "row " << r;
      count += c.spans[r].second - c.spans[r].first + 1;
    }
    EXPECT_EQ(f.Written(), count);
    EXPECT_EQ(f.At(0, 0), 8);
  }
}

TEST(FillTriangle, InterpolatesColourDownTheEdgesAndAcrossTheRows) {
  // Long edge 0->2 from colour 0 to 80 over 4 rows; short edges through corner 1.
  Frame f;
  TriangleFiller filler;
  filler.FillTriangle(Tri(0, 0, 0, 8, 2, 40, 0, 4, 80), f.pixels.data());
  // Row 2: from (0, colour 40) to (8, colour 40): flat.
  for (int x = 0; x <= 8; ++x) EXPECT_EQ(f.At(x, 2), 40) << x;
  // Row 1: long edge (0, 20), short edge (4, 20).
  EXPECT_EQ(f.Span(1), (std::pair<int, int>{0, 4}));
  for (int x = 0; x <= 4; ++x) EXPECT_EQ(f.At(x, 1), 20) << x;
  // Row 3: long edge (0, 60), short edge (4, 60).
  EXPECT_EQ(f.At(0, 3), 60);
  EXPECT_EQ(f.At(4, 3), 60);
}

TEST(FillTriangle, DrawsNothingForTrianglesWhollyAboveOrBelowTheFrame) {
  const ShadedTriangle cases[] = {Tri(10, 200, 5, 50, 250, 6, 0, 300, 7), Tri(10, -1, 5, 50, -50, 6, 0, -3, 7),
                                  Tri(-10, 200, 5, 400, 200, 6, 100, 200, 7), Tri(10, -5, 5, 20, -5, 6, 30, -5, 7)};
  for (const ShadedTriangle& t : cases) {
    Frame f;
    TriangleFiller filler;
    filler.FillTriangle(t, f.pixels.data());
    EXPECT_EQ(f.Written(), 0);
  }
}

TEST(FillTriangle, RowsAboveTheFrameStillStepTheEdges) {
  // The same triangle 100 rows lower lies wholly in the frame: its rows 100.. must equal
  // the clipped triangle's rows 0.. pixel for pixel.
  const ShadedTriangle high = Tri(10, -37, 5, 317, 23, 200, 41, 81, 90);
  ShadedTriangle low = high;
  low.y0 += 100;
  low.y1 += 100;
  low.y2 += 100;
  Frame clipped;
  Frame whole;
  TriangleFiller filler;
  filler.FillTriangle(high, clipped.pixels.data());
  filler.FillTriangle(low, whole.pixels.data());
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(clipped.At(x, y), whole.At(x, y + 100)) << x << "," << y;
  }
  for (int y = 100; y < 200; ++y) EXPECT_EQ(clipped.Span(y), (std::pair<int, int>{-1, -1})) << y;
  EXPECT_GT(whole.Written(), 5000);
}

TEST(FillTriangle, StopsAtTheBottomRow) {
  Frame f;
  TriangleFiller filler;
  filler.FillTriangle(Tri(100, 150, 10, 200, 260, 10, 100, 400, 10), f.pixels.data());
  EXPECT_NE(f.Span(199).first, -1);
  EXPECT_EQ(f.Span(149).first, -1);
  EXPECT_EQ(f.Span(150), (std::pair<int, int>{100, 100}));
}

TEST(FillTriangle, ClipsColumnsAndKeepsTheColourOfEveryVisibleColumn) {
  // One row from column -10 (colour 1) to column 10 (colour 200).
  Frame f;
  TriangleFiller filler;
  filler.FillTriangle(Tri(-10, 3, 1, 10, 3, 200, 0, 3, 77), f.pixels.data());
  EXPECT_EQ(f.Span(3), (std::pair<int, int>{0, 10}));
  EXPECT_EQ(f.At(0, 3), 100);
  EXPECT_EQ(f.At(10, 3), 199);
  EXPECT_EQ(f.Written(), 11);
}

TEST(DrawSpan, StepsThroughEveryColumnWithTheTruncatedStep) {
  Frame f;
  TriangleFiller::DrawSpan(f.Row(0), 3, 0, 10, 0);  // ends given right first
  EXPECT_EQ(f.At(0, 0), 0);
  EXPECT_EQ(f.At(1, 0), 3);
  EXPECT_EQ(f.At(2, 0), 6);
  EXPECT_EQ(f.At(3, 0), 9);
  EXPECT_EQ(f.Written(), 4);
}

TEST(DrawSpan, ASpanAcrossTheWholeRowWritesEachColumnFromItsOwnStep) {
  Frame f;
  TriangleFiller::DrawSpan(f.Row(7), -400, 700, 255, 0);
  const int32_t step = ToFixed(0 - 255) / 1100;
  for (int x = 0; x < 320; ++x) {
    const int32_t colour = ToFixed(255) + step * (x + 400);
    ASSERT_EQ(f.At(x, 7), ColourByte(colour)) << x;
  }
  EXPECT_EQ(f.Written(), 320);
}

TEST(DrawSpan, WritesNothingWhenBothEndsLieOnOneSideOfTheFrame) {
  const std::array<std::array<int32_t, 2>, 6> ends{
      {{-20, -1}, {-1, -20}, {320, 400}, {500, 320}, {-5, -5}, {320, 320}}};
  for (const auto& e : ends) {
    Frame f;
    TriangleFiller::DrawSpan(f.Row(1), e[0], e[1], 9, 99);
    EXPECT_EQ(f.Written(), 0) << e[0] << ".." << e[1];
  }
}

TEST(DrawSpan, OneColumnTakesTheFirstColour) {
  Frame f;
  TriangleFiller::DrawSpan(f.Row(2), 319, 319, 42, 43);
  EXPECT_EQ(f.At(319, 2), 42);
  EXPECT_EQ(f.Written(), 1);
}

}  // namespace
}  // namespace tusk::render3d
