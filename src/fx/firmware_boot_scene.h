#pragma once
// The text-mode scene: an imitation of a PC firmware start-up screen. It waits for
// its point in the music (MusicClock 3136), prints a banner, a processor line and a
// memory count that climbs in place, then clears the screen and shows a second banner
// above a system configuration box. Every later delay is counted in retraces.

#include <cstdint>

#include "fx/stage.h"

namespace tusk::fx {

inline constexpr uint32_t kFirmwareBootClock = 3136;
// Retraces the scene waits, in the order it waits them.
inline constexpr int kBannerRetraces = 250;
inline constexpr int kMemoryTestRetraces = 150;
inline constexpr int kMemoryStepRetraces = 10;
inline constexpr int kLastCountRetraces = 150;
inline constexpr int kConfigurationRetraces = 500;
// The memory count: 512 to 8192 in steps of 512, written at row 4, column 0.
inline constexpr int kMemoryCountValues = 16;
inline constexpr int kMemoryCountStep = 512;
inline constexpr int kMemoryCountRow = 4;

void FirmwareBootScene(Stage& stage);

}  // namespace tusk::fx
