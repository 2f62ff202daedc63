#pragma once
// The audio timeline: sample frames at 48 kHz, counted from the frame clock's origin
// (virtual time, no device) or from the start of the music (a device). A tick is 960
// frames, so ticks = floor(frames / 960) = floor(t * 50), whichever way time is kept.
// Every player counts its ticks this way, natively and in the browser.

#include <cstdint>

#include "machine/frame_clock.h"
#include "machine/player.h"

namespace tusk::machine {

inline constexpr uint32_t kSampleRateHz = 48000;
inline constexpr uint32_t kAudioChannels = 2;  // interleaved stereo, signed 16-bit
inline constexpr uint64_t kFramesPerTick = kSampleRateHz / kTicksPerSecond;
static_assert(kFramesPerTick * kTicksPerSecond == kSampleRateHz, "a tick is a whole number of frames");

// The first frame of the timeline at or after the start of retrace `retrace`, as
// FrameClock::Elapsed(48000) gives it.
inline uint64_t TimelineFrameAtRetrace(uint64_t retrace) { return UnitsAtRetrace(retrace, kSampleRateHz); }

// The player's tick count kept from a frame position: the count as last written,
// plus the tick boundaries (multiples of 960 frames) crossed since.
class TickCounter {
 public:
  void Set(uint32_t ticks, uint64_t frame) {
    count_at_set_ = ticks;
    tick_at_set_ = frame / kFramesPerTick;
  }
  // `frame` never goes below the one last set; the count wraps like the u32 it is.
  uint32_t At(uint64_t frame) const {
    const uint64_t tick = frame / kFramesPerTick;
    const uint64_t crossed = tick > tick_at_set_ ? tick - tick_at_set_ : 0;
    return count_at_set_ + static_cast<uint32_t>(crossed);
  }

 private:
  uint32_t count_at_set_ = 0;
  uint64_t tick_at_set_ = 0;
};

}  // namespace tusk::machine
