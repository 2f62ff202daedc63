#pragma once
// Perspective projection onto the 320 x 200 screen. The eye sits on the z axis at
// z = +600 looking toward -z; the origin lands on the screen centre (160, 100).

#include <cstdint>

#include "render3d/geometry.h"

namespace tusk::render3d {

inline constexpr int16_t kViewerDistance = 600;
inline constexpr int16_t kScreenCentreX = 160;
inline constexpr int16_t kScreenCentreY = 100;

// One ScreenPoint per vertex (count >= 1). z must stay below 600.
void ProjectVertices(const Vertex3* source, ScreenPoint* destination, uint32_t count);

}  // namespace tusk::render3d
