/*
 * Binds the resident player, if there is one, to the music clock and forwards function calls to
 * it. Start-up is held until the player's tick count begins to run.
 */
#include "show/player_link.h"

namespace tusk::app {

namespace {
constexpr uint32_t kStartTicks = 25;
}

bool PlayerLink::DetectPlayer() {
  player_ = resident_;
  clock_.Attach(player_);
  return player_ != nullptr;
}

void PlayerLink::CallPlayer(uint16_t function) {
  if (player_ != nullptr) player_->Call(function);
}

void PlayerLink::WaitForPlayerStart() {
  if (player_ == nullptr) return;
  clock_.Write(0);
  do {
    CallPlayer(machine::kPlayerPoll);
  } while (clock_.Read() < kStartTicks);
  clock_.Write(0);
}

}  // namespace tusk::app
