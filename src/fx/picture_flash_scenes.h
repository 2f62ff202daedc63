#pragma once
// Full-screen pictures with fixed timings: two pictures flipped against each other,
// a still picture, and a picture whose palette pulses to white.

#include "fx/palette_fader.h"
#include "fx/stage.h"

namespace tusk::fx {

void AlternatingPicturesScene(Stage& stage);
void StillPictureScene(Stage& stage);
void WhitePulseScene(Stage& stage, PaletteFader& fader);

}  // namespace tusk::fx
