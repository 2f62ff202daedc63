#pragma once
// The show's soundtrack, composed on the show's timeline.

#include "score.h"

namespace tusk::soundtrack {

// The music clock is set back to 0 after the player's start wait, 25 ticks into the
// music: tick T of the show falls on tick T + 25 of the soundtrack.
inline constexpr int kStartWaitTicks = 25;

// Where the scenes begin, in soundtrack ticks (the show's ticks + 25), from the
// scenes' own timings at 70.086 retraces a second.
struct Cue {
  const char* name;
  int tick;
};
inline constexpr Cue kCues[] = {
    {"panorama fade", 0},      {"panorama scroll", 209},     {"duck", 1163},
    {"rocket", 1664},          {"alternating", 2236},        {"still", 2465},
    {"white pulses", 2608},    {"text mode, waiting", 3094}, {"firmware screen", 3161},
    {"memory test", 3339},     {"memory count", 3453},       {"memory ok", 3567},
    {"configuration", 3667},   {"colour cycle", 4024},       {"banded reveal", 5080},
    {"closing picture", 7221}, {"after the show", 8649},     {"end", 9000},
};

Score Compose();

}  // namespace tusk::soundtrack
