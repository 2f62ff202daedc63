#pragma once
// The first scene: two pictures side by side in a strip, the left one faded in from
// black, then the view slid across the strip in step with the music clock.
//
// It takes the two picture slots from the high pool for good (stage.buffers keeps
// them) and the strip under a mark that it releases before returning. On return the
// slots hold pictures 1 and 2, the last fade step is the palette in force, and the
// screen and the back buffer show the window at the final offset.

#include <cstdint>

#include "fx/palette_fader.h"
#include "fx/stage.h"
#include "machine/display.h"

namespace tusk::fx {

inline constexpr int32_t kStripWidth = 2 * machine::kScreenWidth;
inline constexpr uint32_t kPanoramaStripBytes = 130000;
inline constexpr int32_t kPanoramaLastOffset = 318;
// The window never reaches past the strip's right edge.
inline constexpr int32_t kPanoramaMaxOffset = kStripWidth - machine::kScreenWidth;

// The strip column at the left edge of the screen `elapsed_ticks` after the scroll
// began: one column every three ticks, kept inside the strip.
int32_t PanoramaOffset(uint32_t elapsed_ticks);

void PanoramaScene(Stage& stage, PaletteFader& fader);

}  // namespace tusk::fx
