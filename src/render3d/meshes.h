#pragma once
// The two meshes compiled into the program. Their tables (mesh_tables.cpp) are written
// by tools/make_meshes from procedural models; regenerate them rather than edit them.

#include <cstdint>

#include "render3d/geometry.h"

namespace tusk::render3d {

struct Mesh {
  const Vertex3* vertices = nullptr;  // model coordinates
  const Face* faces = nullptr;
  const Vertex3* normals = nullptr;  // one per vertex, length 255..256, or (0, 0, 0) if unused
  uint16_t vertex_count = 0;
  uint16_t face_count = 0;
};

// A swimming duck: beak toward +y, tail toward -y, head and back toward +z.
extern const Mesh kDuckMesh;
// A rocket on an axis parallel to z through x = -15, y = 6, nose at z = 161.
extern const Mesh kRocketMesh;

}  // namespace tusk::render3d
