#pragma once
// The last two scenes: a picture revealed band by band, then the closing picture.

#include "fx/palette_fader.h"
#include "fx/stage.h"

namespace tusk::fx {

void BandedRevealScene(Stage& stage, PaletteFader& fader);
void ClosingPictureScene(Stage& stage);

}  // namespace tusk::fx
