#pragma once
// The text-mode scene: an imitation of a PC firmware start-up screen.

#include "fx/palette_fader.h"
#include "fx/stage.h"

namespace tusk::fx {

void FirmwareBootScene(Stage& stage);

}  // namespace tusk::fx
