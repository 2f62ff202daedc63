#pragma once
// The 3D renderer's single instances: the depth sorter (prepared once at start-up), the
// rotation angles, the shade settings, the filler's working state and the work arrays
// that every frame of the object scenes rewrites.

#include <array>
#include <cstdint>

#include "render3d/depth_sorter.h"
#include "render3d/geometry.h"
#include "render3d/triangle_filler.h"
#include "render3d/trig_rotation.h"
#include "render3d/vertex_shading.h"

namespace tusk::render3d {

inline constexpr uint32_t kMaxVertices = 1000;
inline constexpr uint32_t kMaxShades = 1500;

struct Renderer {
  DepthSorter sorter;
  RotationAngles angles;         // (0, 0, 0) at start; kept from scene to scene
  ShadeSettings shade_settings;  // (0, 0) until a scene sets them
  TriangleFiller filler;
  std::array<Vertex3, kMaxVertices> rotated_vertices{};
  std::array<Vertex3, kMaxVertices> rotated_normals{};
  std::array<ScreenPoint, kMaxVertices> screen_points{};
  std::array<VertexShade, kMaxShades> vertex_shades{};
};

}  // namespace tusk::render3d
