#include "render3d/vertex_shading.h"

#include <gtest/gtest.h>

namespace tusk::render3d {
namespace {

TEST(ShadeVertices, SubtractsTheScaledAbsoluteDotProductFromTheBase) {
  struct Case {
    ShadeSettings settings;
    Vertex3 light;
    Vertex3 normal;
    VertexShade shade;
  };
  const ShadeSettings scene{60, 63};
  const Vertex3 light{38, 57, 247};
  const Case cases[] = {
      {scene, light, {0, 0, 0}, 63},     // a zero normal keeps the base
      {scene, light, {0, 0, 256}, 6},    // dot 63232: q = 57
      {scene, light, {0, 0, -256}, 6},   // the size of the dot product counts, not its sign
      {scene, light, {38, 57, 247}, 3},  // along the light: q = 60
      {scene, light, {-38, -57, -247}, 3},
      {scene, light, {57, -38, 0}, 63},     // at right angles to the light
      {scene, light, {-67, 78, -234}, 12},  // dot -55898: q = 51 (floored)
      // The byte wraps: base 20 with q = 30 gives 246.
      {{30, 20}, {256, 0, 0}, {256, 0, 0}, 246},
      // Only bits 16..23 of the product count: q = 300 & 255 = 44.
      {{300, 63}, {256, 0, 0}, {256, 0, 0}, 19},
      // The product wraps in 32 bits: 65536 * 65536 leaves 0.
      {{65536, 63}, {256, 0, 0}, {256, 0, 0}, 63},
  };
  for (const Case& c : cases) {
    VertexShade shade = 0;
    ShadeVertices(c.settings, c.light, &c.normal, &shade, 1);
    EXPECT_EQ(shade, c.shade) << c.normal.x << "," << c.normal.y << "," << c.normal.z;
  }
}

TEST(ShadeVertices, ShadesEveryNormalOfTheListInOrder) {
  const Vertex3 normals[3] = {{0, 0, 256}, {0, 0, 0}, {38, 57, 247}};
  VertexShade shades[4] = {0, 0, 0, 99};
  ShadeVertices({60, 63}, {38, 57, 247}, normals, shades, 3);
  EXPECT_EQ(shades[0], 6);
  EXPECT_EQ(shades[1], 63);
  EXPECT_EQ(shades[2], 3);
  EXPECT_EQ(shades[3], 99);
}

}  // namespace
}  // namespace tusk::render3d
