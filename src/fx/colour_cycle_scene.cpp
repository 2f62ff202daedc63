#include "fx/colour_cycle_scene.h"

namespace tusk::fx {

void ColourCycleScene(Stage& stage) {
  // Not drawn yet.
  (void)stage;
}

}  // namespace tusk::fx
