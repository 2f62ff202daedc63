#pragma once
// Full-screen pictures with fixed timings, drawn straight into the frame buffer: two
// pictures flipped against each other, a still picture, and a picture whose palette
// pulses to white.
//
// AlternatingPicturesScene (321 retraces) needs the panorama's picture slots and
// leaves entry 14's picture on screen in palette 12. StillPictureScene (200 retraces)
// uploads no palette: it shows entry 17 in whatever is in force. WhitePulseScene
// (681 retraces) ends with every colour black and picture 15 still on screen.

#include "fx/palette_fader.h"
#include "fx/stage.h"

namespace tusk::fx {

void AlternatingPicturesScene(Stage& stage);
void StillPictureScene(Stage& stage);
void WhitePulseScene(Stage& stage, PaletteFader& fader);

}  // namespace tusk::fx
