#pragma once
// The single palette fader: moves the whole palette in a straight line from one
// palette to another, one step per retrace, each of the 768 components interpolated
// on its own in 16.16 fixed point. A fade of N steps uploads `from` exactly on its
// first step and stops one step short of `to` on its last.

#include <array>
#include <cstdint>

#include "machine/video_device.h"

namespace tusk::fx {

struct PaletteFader {
  machine::PaletteBytes output{};                         // the palette produced by the latest step
  std::array<int32_t, machine::kPaletteBytes> current{};  // 16.16, its integer part is output next
  std::array<int32_t, machine::kPaletteBytes> delta{};    // 16.16, added after each step
  int32_t length = 0;                                     // steps of the fade being prepared

  // Prepares a fade of `steps` (at least 1) steps; uploads nothing.
  void Begin(const uint8_t* from, const uint8_t* to, int32_t steps);
  // Computes the next palette into `output`, then uploads it (taking one retrace).
  void Step(machine::VideoDevice& video);
};

}  // namespace tusk::fx
