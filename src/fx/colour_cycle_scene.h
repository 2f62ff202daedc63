#pragma once
// A picture whose colours flow by palette rotation while a sprite slides in and out.

#include "fx/palette_fader.h"
#include "fx/stage.h"

namespace tusk::fx {

void ColourCycleScene(Stage& stage);

}  // namespace tusk::fx
