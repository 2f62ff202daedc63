#pragma once
// A late start: the show runs from its beginning in virtual time, unseen and as fast as
// it can, up to a chosen retrace; there the frame clock and the music go live, and the
// show goes on in real time on the display, exactly as if it had played from the start.

#include <cstdint>

#include "music/soundtrack_player.h"
#include "platform/display.h"
#include "platform/frame_clock.h"

namespace tusk::app {

class SeekDisplay final : public platform::Display {
 public:
  // `start_retrace` 0: no late start; every frame goes straight through.
  SeekDisplay(platform::Display& shown, uint64_t start_retrace)
      : shown_(shown), start_retrace_(start_retrace), live_(start_retrace == 0) {}

  // What goes live at the start retrace: the show's frame clock (virtual until then)
  // and its player, if one is resident.
  void Attach(platform::FrameClock& clock, music::SoundtrackPlayer* player) {
    clock_ = &clock;
    player_ = player;
  }

  // Until the start every retrace is looked at, to find the start.
  bool WantsFrames() const override { return !live_ || shown_.WantsFrames(); }
  void Present(const platform::DisplayFrame& frame) override;

  bool Live() const { return live_; }
  uint64_t StartRetrace() const { return start_retrace_; }

 private:
  platform::Display& shown_;
  uint64_t start_retrace_;
  bool live_;
  platform::FrameClock* clock_ = nullptr;
  music::SoundtrackPlayer* player_ = nullptr;
};

}  // namespace tusk::app
