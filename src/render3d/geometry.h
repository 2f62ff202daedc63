#pragma once
// The renderer's records, laid out back to back in arrays exactly as the meshes and
// work arrays hold them.

#include <cstdint>

namespace tusk::render3d {

// A 3D point or direction: x to the right, y downward, z toward the viewer.
struct Vertex3 {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  friend bool operator==(const Vertex3&, const Vertex3&) = default;
};

// A projected vertex in pixels; values off the screen are normal (the filler clips).
struct ScreenPoint {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// One triangle of a mesh: indices into the vertex table and its parallel arrays.
struct Face {
  uint16_t index0 = 0;
  uint16_t index1 = 0;
  uint16_t index2 = 0;
};

static_assert(sizeof(Vertex3) == 6);
static_assert(sizeof(ScreenPoint) == 4);
static_assert(sizeof(Face) == 6);

}  // namespace tusk::render3d
