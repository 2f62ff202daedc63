#pragma once
// Where the listener is in the audio an output device has taken.
//
// A device asks for a buffer of `buffer_frames` when the one before it starts to play.
// So at a request the frames heard are those delivered before it, less one buffer,
// and from there they grow at the sample rate, up to what had been delivered before
// that request. The estimate never goes back and never passes what was delivered.

#include <chrono>
#include <cstdint>

namespace tusk::music {

class HeardPosition {
 public:
  explicit HeardPosition(uint32_t buffer_frames, uint32_t rate_hz) : buffer_frames_(buffer_frames), rate_hz_(rate_hz) {}

  // A request for more frames at `at`, when `delivered_before` frames had been handed over.
  void OnRequest(uint64_t delivered_before, std::chrono::nanoseconds at) {
    delivered_before_ = delivered_before;
    request_at_ = at;
    requested_ = true;
  }

  // Frames heard by `now` (not before the latest request).
  uint64_t At(std::chrono::nanoseconds now) {
    if (!requested_) return reported_;
    const uint64_t base = delivered_before_ > buffer_frames_ ? delivered_before_ - buffer_frames_ : 0;
    const int64_t since_ns = (now - request_at_).count();
    const uint64_t played = since_ns > 0 ? static_cast<uint64_t>(since_ns) * rate_hz_ / 1000000000u : 0;
    uint64_t estimate = base + played;
    if (estimate > delivered_before_) estimate = delivered_before_;
    if (estimate > reported_) reported_ = estimate;
    return reported_;
  }

  uint32_t BufferFrames() const { return buffer_frames_; }

 private:
  uint32_t buffer_frames_;
  uint32_t rate_hz_;
  uint64_t delivered_before_ = 0;
  std::chrono::nanoseconds request_at_{0};
  bool requested_ = false;
  uint64_t reported_ = 0;
};

}  // namespace tusk::music
