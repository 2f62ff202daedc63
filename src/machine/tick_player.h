#pragma once
// A player that is a clock alone: 50 ticks per second from the moment it is started
// (function 3), taken from the frame clock, so steady in real time and exact in
// virtual time.

#include "machine/player.h"
#include "machine/frame_clock.h"

namespace tusk::machine {

class TickPlayer final : public Player {
 public:
  explicit TickPlayer(const machine::FrameClock& clock) : clock_(clock) {}

  void Call(uint16_t function) override;
  uint32_t Ticks() override;
  void SetTicks(uint32_t ticks) override;

 private:
  uint64_t Now() const { return clock_.Elapsed(kTicksPerSecond); }

  const machine::FrameClock& clock_;
  bool running_ = false;
  uint32_t count_at_set_ = 0;  // the count as last written (or frozen before the start)
  uint64_t tick_at_set_ = 0;   // clock ticks at that moment
};

}  // namespace tusk::machine
