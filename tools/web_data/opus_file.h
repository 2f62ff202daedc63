#pragma once
// The soundtrack compressed for the page: Ogg Opus through FFmpeg's libraries.
//
// Opus because it is Opus's own rate (48 kHz, the rate the player renders at), so the
// page decodes the very timeline of samples without resampling, and because its
// header says how many samples the encoder put in front (pre-skip), which decoders
// drop: the decoded sound starts on the music's first sample, so the music clock and
// the sound agree to the sample. The browsers' decodeAudioData reads it (Chromium and
// Firefox alike), with no licence in the way.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::web_data {

inline constexpr int kOpusBitRate = 128000;

// Writes interleaved stereo, signed 16-bit samples at 48 kHz to `path` as Ogg Opus (the
// same bytes every time for the same samples), through a temporary file. False with
// the reason in `error` when it cannot.
bool WriteOggOpus(const std::string& path, const std::vector<int16_t>& interleaved, std::string& error);

}  // namespace tusk::web_data
