#pragma once
// Reads of the player's tick count as the show makes them. Each read is paced by the
// video device, so a loop that reads the clock over and over waits a retrace between
// two reads instead of spinning. Without a player the clock reads 0.

#include <cstdint>

#include "machine/player.h"
#include "machine/video_device.h"

namespace tusk::machine {

class MusicClock {
 public:
  explicit MusicClock(machine::VideoDevice& video, Player* player = nullptr) : video_(video), player_(player) {}

  void Attach(Player* player) { player_ = player; }
  Player* AttachedPlayer() const { return player_; }

  uint32_t Read() {
    video_.PacePoll(machine::Poll::ClockRead);
    return player_ != nullptr ? player_->Ticks() : 0;
  }
  void Write(uint32_t ticks) {
    if (player_ != nullptr) player_->SetTicks(ticks);
  }

 private:
  machine::VideoDevice& video_;
  Player* player_;
};

}  // namespace tusk::machine
