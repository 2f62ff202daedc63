#pragma once
// The soundtrack through WebAudio: the page decoded it ahead (the native build renders
// it, sample for sample as the native player plays it) and plays it from any frame.
// What has been heard is the AudioContext's time since the start, less its output
// latency, so the music clock (and with it the picture) follows the sound actually
// played and the two cannot drift apart.

#include <cstdint>
#include <string>

#include "machine/playback_player.h"

namespace tusk::web {

class WebAudioPlayback final : public machine::SoundPlayback {
 public:
  // `unavailable`: why the page has no sound to play (empty when it has).
  explicit WebAudioPlayback(std::string unavailable) : unavailable_(std::move(unavailable)) {}

  bool Play(uint64_t from_frame, std::string& error) override;
  uint64_t HeardFrames() override;
  void Stop() override;

 private:
  std::string unavailable_;
  uint64_t heard_ = 0;  // the most ever reported: the output latency may change
};

}  // namespace tusk::web
