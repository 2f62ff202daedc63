#pragma once
// The last two scenes: a picture revealed band by band, then the closing picture.
//
// BandedRevealScene (3001 retraces) shows rows 0..173 of picture 7 as six bands of 29
// rows, each alone on a cleared screen, faded in from black and out to exact black;
// it ends black with band 5 in the frame buffer. ClosingPictureScene (2001 retraces)
// puts up picture 4 in palette 3 without a fade: one upload, then 2000 retraces held.

#include <cstdint>

#include "fx/palette_fader.h"
#include "fx/stage.h"

namespace tusk::fx {

inline constexpr int32_t kRevealBands = 6;
inline constexpr int32_t kRevealBandRows = 29;

void BandedRevealScene(Stage& stage, PaletteFader& fader);
void ClosingPictureScene(Stage& stage);

}  // namespace tusk::fx
