#pragma once
// The audio timeline and the player's tick count (machine/audio_timeline.h), as the
// music player uses them.

#include "machine/audio_timeline.h"

namespace tusk::music {

using machine::kAudioChannels;
using machine::kFramesPerTick;
using machine::kSampleRateHz;
using machine::TickCounter;
using machine::TimelineFrameAtRetrace;

}  // namespace tusk::music
