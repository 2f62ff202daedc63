#pragma once
// Small modules and audio measures shared by the music tests.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::testing {

// A short XM loop (four bars: bass, chords, drums) made with the soundtrack maker.
const std::vector<uint8_t>& ShortModule();

// Root mean square of interleaved stereo frames [from, to).
double Rms(const std::vector<int16_t>& interleaved, size_t from_frame, size_t to_frame);

// The built default soundtrack, beside the built program.
std::string DefaultSoundtrackPath();

}  // namespace tusk::testing
