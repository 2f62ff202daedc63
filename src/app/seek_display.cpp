#include "app/seek_display.h"

namespace tusk::app {

void SeekDisplay::Present(const platform::DisplayFrame& frame) {
  if (!live_) {
    if (frame.retrace < start_retrace_) return;
    // The music first, while the clock still stands on the virtual timeline, so it
    // takes up from exactly this retrace's sample; then the clock goes on in real time
    // from this very moment.
    if (player_ != nullptr) player_->GoLive();
    if (clock_ != nullptr) clock_->SwitchToRealTime();
    live_ = true;
  }
  shown_.Present(frame);
}

}  // namespace tusk::app
