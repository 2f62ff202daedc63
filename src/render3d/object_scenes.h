#pragma once
// The two rotating object scenes: a duck tumbling about all three axes, then a rocket
// spinning about the vertical axis, each sliding across the panorama's right picture.

#include "fx/stage.h"
#include "render3d/renderer.h"

namespace tusk::render3d {

void DuckScene(fx::Stage& stage, Renderer& renderer);
void RocketScene(fx::Stage& stage, Renderer& renderer);

}  // namespace tusk::render3d
