#pragma once
// Reads of the player's tick count as the show makes them. Each read is paced by the
// video device, so a loop that reads the clock over and over waits a retrace between
// two reads instead of spinning. Without a player the clock reads 0.

#include <cstdint>

#include "music/player.h"
#include "platform/video_device.h"

namespace tusk::music {

class MusicClock {
 public:
  explicit MusicClock(platform::VideoDevice& video, Player* player = nullptr) : video_(video), player_(player) {}

  void Attach(Player* player) { player_ = player; }
  Player* AttachedPlayer() const { return player_; }

  uint32_t Read() {
    video_.PacePoll(platform::Poll::ClockRead);
    return player_ != nullptr ? player_->Ticks() : 0;
  }
  void Write(uint32_t ticks) {
    if (player_ != nullptr) player_->SetTicks(ticks);
  }

 private:
  platform::VideoDevice& video_;
  Player* player_;
};

}  // namespace tusk::music
