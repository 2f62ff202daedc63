/*
 * Counts ticks from the frame clock after function 3, as the last written count plus the clock
 * ticks since that write.
 */
#include "machine/tick_player.h"

namespace tusk::machine {

void TickPlayer::Call(uint16_t function) {
  if (function == kPlayerStart && !running_) {
    running_ = true;
    tick_at_set_ = Now();
  }
}

uint32_t TickPlayer::Ticks() {
  if (!running_) return count_at_set_;
  return count_at_set_ + static_cast<uint32_t>(Now() - tick_at_set_);
}

void TickPlayer::SetTicks(uint32_t ticks) {
  count_at_set_ = ticks;
  tick_at_set_ = Now();
}

}  // namespace tusk::machine
