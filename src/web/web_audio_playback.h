#pragma once
// The soundtrack through WebAudio: the page's music worklet makes it live from the
// module with libopenmpt, as the native player renders it, from any frame. What has
// been heard is the frames the worklet has given the AudioContext since the music's
// first, less the context's output latency, so the music clock (and with it the
// picture) follows the sound actually played and the two cannot drift apart.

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

// Why the sound the page was playing has stopped for good (the music worklet failed),
// once: true with the reason when it has, since last asked.
bool TakeLostSound(std::string& reason);

}  // namespace tusk::web
