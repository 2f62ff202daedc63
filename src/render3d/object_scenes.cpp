#include "render3d/object_scenes.h"

namespace tusk::render3d {

void DuckScene(fx::Stage& stage, Renderer& renderer) {
  // Not drawn yet.
  (void)stage;
  (void)renderer;
}

void RocketScene(fx::Stage& stage, Renderer& renderer) {
  // Not drawn yet.
  (void)stage;
  (void)renderer;
}

}  // namespace tusk::render3d
