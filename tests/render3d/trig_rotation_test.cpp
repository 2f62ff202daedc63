/*
 * Checks the fixed-point trigonometry and vertex rotation of render3d against hand-worked values.
 * The sine and cosine tables hold 65536 times the value for each whole degree from 0 to 359.
 * Rotation multiplies coordinates by these entries in 32-bit arithmetic and floors the scaled-down
 * products. RotateVertex is pinned by exact cases, and RotateVertices and RotateVerticesReversed
 * are then compared against it, so a change to the single-vertex path shows up in every test here.
 */
#include "render3d/trig_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tusk::render3d {
namespace {

TEST(TrigTables, HoldTheNearestIntegerToTheScaledValue) {
  struct Case {
    uint16_t degrees;
    int32_t sine;
    int32_t cosine;
  };
  // Each value is 65536 times the sine or cosine, rounded: 65536 * sin(30°) is exactly 32768,
  // 65536 * sin(45°) is 46340.95 so 46341, and 65536 * sin(1°) is 1143.76 so 1144.
  const Case cases[] = {{0, 0, 65536},  {1, 1144, 65526}, {30, 32768, 56756}, {45, 46341, 46341},
                        {90, 65536, 0}, {180, 0, -65536}, {270, -65536, 0},   {359, -1144, 65526}};
  for (const Case& c : cases) {
    EXPECT_EQ(SinFixed(c.degrees), c.sine) << c.degrees;
    EXPECT_EQ(CosFixed(c.degrees), c.cosine) << c.degrees;
  }
  // Beyond the fixed cases, every degree must lie within half a unit of the long double value, and
  // the half-turn and quarter-turn symmetries must hold exactly, which ties the two tables to each
  // other.
  for (uint16_t d = 0; d < 360; ++d) {
    const long double radians = static_cast<long double>(d) * std::numbers::pi_v<long double> / 180;
    EXPECT_LE(std::fabs(static_cast<long double>(SinFixed(d)) - 65536 * std::sin(radians)), 0.5L) << d;
    EXPECT_LE(std::fabs(static_cast<long double>(CosFixed(d)) - 65536 * std::cos(radians)), 0.5L) << d;
    EXPECT_EQ(SinFixed(static_cast<uint16_t>((d + 180) % 360)), -SinFixed(d)) << d;
    EXPECT_EQ(CosFixed(d), SinFixed(static_cast<uint16_t>((d + 90) % 360))) << d;
  }
}

struct RotationCase {
  RotationAngles angles;
  Vertex3 in;
  Vertex3 out;
};

// Worked example: turning (0, 100, 0) by 30 degrees about X gives 100 * 56756 = 5675600 and 100 *
// 32768 = 3276800, and shifting down by 16 gives 86.6, floored to 86, and 50.
TEST(RotateVertex, FloorsEachStepAndTurnsAboutXThenYThenZ) {
  const RotationCase cases[] = {
      {{0, 0, 0}, {10, 20, 30}, {10, 20, 30}},
      {{0, 0, 0}, {-5, 7, -32768}, {-5, 7, -32768}},
      {{90, 0, 0}, {10, 20, 30}, {10, -30, 20}},
      {{0, 90, 0}, {10, 20, 30}, {30, 20, -10}},
      {{0, 0, 90}, {10, 20, 30}, {-20, 10, 30}},
      // Floored, not rounded: the negative side comes out one further from zero.
      {{30, 0, 0}, {0, 100, 0}, {0, 86, 50}},
      {{30, 0, 0}, {0, -100, 0}, {0, -87, -50}},
      {{0, 0, 30}, {100, 0, 0}, {86, 50, 0}},
      {{0, 30, 0}, {100, 0, 0}, {86, 0, -50}},
      // X before Y before Z: (10, -30, 20) after X, then Y.
      {{90, 90, 0}, {10, 20, 30}, {20, -30, -10}},
      {{0, 90, 90}, {10, 20, 30}, {-20, 30, -10}},
      // Products and sums wrap in 32 bits: -2 * 32768 * 46341 leaves 19195 * 65536.
      {{0, 0, 45}, {-32768, -32768, 0}, {0, 19195, 0}},
  };
  for (const RotationCase& c : cases) {
    Vertex3 v = c.in;
    RotateVertex(c.angles, v);
    EXPECT_EQ(v, c.out) << c.angles.x << "," << c.angles.y << "," << c.angles.z << " on " << c.in.x << "," << c.in.y
                        << "," << c.in.z << " gave " << v.x << "," << v.y << "," << v.z;
  }
}

TEST(RotateVertices, RotatesEveryRecordOfTheListAndNothingBeyond) {
  // All three angles are non-zero, so every stage of the X, Y, Z chain does work.
  const RotationAngles angles{30, 40, 50};
  Vertex3 list[4] = {{10, 20, 30}, {-100, 5, 77}, {0, 0, 0}, {1, 2, 3}};
  // Only the first three records are passed, and the fourth must stay as it was. Each record is
  // then rotated alone from a fresh copy, so the list form must equal one RotateVertex call per
  // record.
  RotateVertices(angles, list, 3);
  for (int i = 0; i < 3; ++i) {
    Vertex3 one[4] = {{10, 20, 30}, {-100, 5, 77}, {0, 0, 0}, {1, 2, 3}};
    RotateVertex(angles, one[i]);
    EXPECT_EQ(list[i], one[i]) << i;
  }
  EXPECT_EQ(list[3], (Vertex3{1, 2, 3}));
}

TEST(CopyVertices, CopiesCountRecords) {
  const Vertex3 from[3] = {{1, 2, 3}, {-4, -5, -6}, {7, 8, 9}};
  Vertex3 to[3] = {{0, 0, 0}, {0, 0, 0}, {99, 99, 99}};
  CopyVertices(from, to, 2);
  EXPECT_EQ(to[0], from[0]);
  EXPECT_EQ(to[1], from[1]);
  EXPECT_EQ(to[2], (Vertex3{99, 99, 99}));
}

TEST(StepAngles, AddsInSixteenBitsAndCorrectsOnceEachWay) {
  struct Case {
    int16_t angle;
    int16_t delta;
    int16_t result;
  };
  // Each case needs at most one correction by 360: 370 becomes 10, 719 becomes 359 and -360
  // becomes 0, so every result lies in 0 to 359.
  const Case cases[] = {{359, 1, 0}, {0, -1, 359},    {300, 100, 40}, {10, 360, 10}, {10, -360, 10}, {0, -2, 358},
                        {0, 360, 0}, {359, 360, 359}, {0, -360, 0},   {123, 0, 123}, {1, 2, 3},      {180, -180, 0}};
  for (const Case& c : cases) {
    // The same case on each axis, the other two left alone.
    RotationAngles a{c.angle, 7, 8};
    StepAngles(a, c.delta, 0, 0);
    EXPECT_EQ(a, (RotationAngles{c.result, 7, 8})) << c.angle << " + " << c.delta;
    RotationAngles b{7, c.angle, 8};
    StepAngles(b, 0, c.delta, 0);
    EXPECT_EQ(b, (RotationAngles{7, c.result, 8})) << c.angle << " + " << c.delta;
    RotationAngles z{7, 8, c.angle};
    StepAngles(z, 0, 0, c.delta);
    EXPECT_EQ(z, (RotationAngles{7, 8, c.result})) << c.angle << " + " << c.delta;
  }
}

TEST(RotateVerticesReversed, UsesThreeSixtyMinusEachNonZeroAngleAndRestoresTheAngles) {
  struct Case {
    RotationAngles angles;
    RotationAngles used;
  };
  // A zero angle stays zero rather than becoming 360, 359 becomes 1 and 180 stays 180. The
  // expected vertices come from a plain RotateVertices call with the used angles, and the caller's
  // angles must come back unchanged.
  const Case cases[] = {{{30, 0, 0}, {330, 0, 0}},       {{0, 90, 0}, {0, 270, 0}}, {{1, 2, 1}, {359, 358, 359}},
                        {{30, 40, 50}, {330, 320, 310}}, {{0, 0, 0}, {0, 0, 0}},    {{359, 180, 0}, {1, 180, 0}}};
  const Vertex3 source[3] = {{100, 0, 0}, {10, -20, 30}, {-67, 78, -234}};
  for (const Case& c : cases) {
    RotationAngles angles = c.angles;
    Vertex3 reversed[3] = {source[0], source[1], source[2]};
    RotateVerticesReversed(angles, reversed, 3);
    EXPECT_EQ(angles, c.angles);
    Vertex3 expected[3] = {source[0], source[1], source[2]};
    RotateVertices(c.used, expected, 3);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(reversed[i], expected[i]) << c.angles.x << "," << c.angles.y << "," << c.angles.z;
  }
}

TEST(RotateVerticesReversed, IsNotTheInverseWhenSeveralAnglesAreSet) {
  // The axes keep their order X, Y, Z, so undoing (90, 90, 0) this way does not come back.
  RotationAngles angles{90, 90, 0};
  Vertex3 v{10, 20, 30};
  RotateVertex(angles, v);
  ASSERT_EQ(v, (Vertex3{20, -30, -10}));
  RotateVerticesReversed(angles, &v, 1);
  EXPECT_NE(v, (Vertex3{10, 20, 30}));
  // Reversing uses (270, 270, 0) and still turns about X first: (20, -30, -10) becomes (20, -10,
  // 30) after X, then (-30, -10, 20) after Y.
  EXPECT_EQ(v, (Vertex3{-30, -10, 20}));
}

}  // namespace
}  // namespace tusk::render3d
