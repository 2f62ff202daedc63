#pragma once
// The link to the resident music player: finding it, calling its functions, reading
// its tick count, and waiting until that count runs.

#include <cstdint>

#include "machine/music_clock.h"
#include "machine/player.h"

namespace tusk::app {

class PlayerLink {
 public:
  // `resident` is the player this machine has, or nullptr when none is resident.
  PlayerLink(machine::MusicClock& clock, machine::Player* resident) : clock_(clock), resident_(resident) {}

  // Present or absent; when present the clock reads the player's count from now on.
  bool DetectPlayer();
  // Calls function n of the player; nothing of the result is read. No-op when absent.
  void CallPlayer(uint16_t function);
  uint32_t ReadClock() { return clock_.Read(); }
  // Sets the count to 0, polls (function 2, then a read) until it is 25 or more, and
  // sets it to 0 again: from here the count starts at 0 and grows by itself.
  void WaitForPlayerStart();

 private:
  machine::MusicClock& clock_;
  machine::Player* resident_;
  machine::Player* player_ = nullptr;  // the player found by DetectPlayer
};

}  // namespace tusk::app
