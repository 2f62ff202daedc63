#pragma once
// The show's ten scenes, in the order they play: the one table of their names and
// routines, used by the show and by everything that names a scene.

#include <array>
#include <cstddef>

#include "fx/palette_fader.h"
#include "fx/stage.h"
#include "render3d/renderer.h"

namespace tusk::app {

// What the scenes are run with: the stage and the two subsystems' single instances.
struct SceneKit {
  fx::Stage& stage;
  fx::PaletteFader& fader;
  render3d::Renderer& renderer;
};

struct SceneStep {
  const char* name;  // as --scenes lists it
  void (*run)(SceneKit& kit);
};

inline constexpr size_t kSceneCount = 10;
extern const std::array<SceneStep, kSceneCount> kShowSequence;

}  // namespace tusk::app
