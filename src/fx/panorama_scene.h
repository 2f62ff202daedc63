#pragma once
// The first scene: two pictures side by side in a strip, the left one faded in from
// black, then the view slid across the strip in step with the music clock.

#include "fx/palette_fader.h"
#include "fx/stage.h"

namespace tusk::fx {

void PanoramaScene(Stage& stage, PaletteFader& fader);

}  // namespace tusk::fx
