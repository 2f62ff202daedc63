#pragma once
// The 3D renderer's single instances: the depth sorter (prepared once at start-up).

#include "render3d/depth_sorter.h"

namespace tusk::render3d {

struct Renderer {
  DepthSorter sorter;
};

}  // namespace tusk::render3d
