#include "fx/palette_fader.h"

namespace tusk::fx {

void PaletteFader::Begin(const uint8_t* from, const uint8_t* to, int32_t steps) {
  length = steps;
  for (size_t i = 0; i < output.size(); ++i) {
    current[i] = static_cast<int32_t>(static_cast<uint32_t>(from[i]) << 16);
    const int32_t d = static_cast<int32_t>(to[i]) - static_cast<int32_t>(from[i]);
    delta[i] = (d * 65536) / steps;  // truncated toward zero, alike for rises and falls
  }
}

void PaletteFader::Step(machine::VideoDevice& video) {
  // Every component is ready before the upload starts waiting for the retrace.
  for (size_t i = 0; i < output.size(); ++i) {
    output[i] = static_cast<uint8_t>(static_cast<uint32_t>(current[i]) >> 16);
    current[i] = static_cast<int32_t>(static_cast<uint32_t>(current[i]) + static_cast<uint32_t>(delta[i]));
  }
  video.UploadPalette(output);
}

}  // namespace tusk::fx
