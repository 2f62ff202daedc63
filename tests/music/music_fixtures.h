#pragma once
// Small modules and audio measures shared by the music tests.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::testing {

// A short XM loop (four bars: bass, chords, drums) made with the soundtrack maker.
const std::vector<uint8_t>& ShortModule();

// An XM module whose first instrument's sample is an Ogg stream that is not Vorbis:
// libopenmpt plays it (that sample silent) and warns as it loads. A second instrument
// has an ordinary sample of some 40000 bytes after it, the last thing in the file.
const std::vector<uint8_t>& ModuleWithAnUnsupportedSample();
// The warning libopenmpt gives for it, as its log says it after "warning: ".
inline constexpr char kUnsupportedSampleWarning[] =
    "Some compressed samples could not be loaded because they use an unsupported codec.";

// Root mean square of interleaved stereo frames [from, to).
double Rms(const std::vector<int16_t>& interleaved, size_t from_frame, size_t to_frame);

// The built default soundtrack, beside the built program.
std::string DefaultSoundtrackPath();

}  // namespace tusk::testing
