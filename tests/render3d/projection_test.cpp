/*
 * Checks ProjectVertices against worked cases: each coordinate is multiplied by a 16.16 factor
 * that depends on z, floored, then offset by the centre (160, 100). At z 0 the factor is 1.0, so
 * (10, -10) lands on (170, 90); at z 300 it is 2.0, giving (180, 80).
 */
#include "render3d/projection.h"

#include <gtest/gtest.h>

namespace tusk::render3d {
namespace {

TEST(ProjectVertices, ScalesByTheTruncatedFactorFloorsAndAddsTheCentre) {
  struct Case {
    Vertex3 in;
    ScreenPoint out;
  };
  const Case cases[] = {
      {{10, -10, 0}, {170, 90}},
      {{-1, 1, 0}, {159, 101}},
      {{0, 0, 0}, {160, 100}},
      {{10, -10, 300}, {180, 80}},
      {{-1, -1, -600}, {159, 99}},  // -0.5 floors to -1
      {{1, 1, 599}, {760, 700}},
      // factor 39321600 / 599 truncates to 65645: 1001.67 floors to 1001, -1001.67 to -1002.
      {{1000, -1000, 1}, {1161, -902}},
      // 100 * 600 lands past 16 bits: only the low 16 bits of 60000 + 160 are kept.
      {{100, 0, 599}, {-5376, 100}},
      {{-150, 150, -150}, {40, 219}},  // factor 52428: -119.998 floors to -120, 119.998 to 119
  };
  // One slot, overwritten by each single-vertex call below.
  ScreenPoint out[1];
  for (const Case& c : cases) {
    ProjectVertices(&c.in, out, 1);
    EXPECT_EQ(out[0], c.out) << c.in.x << "," << c.in.y << "," << c.in.z << " gave " << out[0].x << "," << out[0].y;
  }
}

TEST(ProjectVertices, WritesOnePointPerVertexInOrder) {
  const Vertex3 in[3] = {{10, -10, 0}, {10, -10, 300}, {-1, -1, -600}};
  // The fourth slot holds a sentinel that must survive, so a count of 3 writes exactly three
  // points.
  ScreenPoint out[4] = {{}, {}, {}, {7, 7}};
  ProjectVertices(in, out, 3);
  EXPECT_EQ(out[0], (ScreenPoint{170, 90}));
  EXPECT_EQ(out[1], (ScreenPoint{180, 80}));
  EXPECT_EQ(out[2], (ScreenPoint{159, 99}));
  EXPECT_EQ(out[3], (ScreenPoint{7, 7}));
}

}  // namespace
}  // namespace tusk::render3d
