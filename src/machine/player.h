#pragma once
// The resident music player as the show sees it: numbered function calls and a tick
// count that the player advances by itself and the show may overwrite.

#include <cstddef>
#include <cstdint>

namespace tusk::machine {

// The function numbers the show calls.
inline constexpr uint16_t kPlayerLoad = 0;
inline constexpr uint16_t kPlayerPoll = 2;
inline constexpr uint16_t kPlayerStart = 3;

// The player's tick rate: 50 ticks for every second of music.
inline constexpr uint32_t kTicksPerSecond = 50;

class Player {
 public:
  virtual ~Player() = default;
  virtual void Call(uint16_t function) = 0;
  // The u32 tick count, read and written whole.
  virtual uint32_t Ticks() = 0;
  virtual void SetTicks(uint32_t ticks) = 0;
};

}  // namespace tusk::machine
