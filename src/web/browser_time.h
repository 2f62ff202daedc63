#pragma once
// Time in the page: the browser's monotonic clock (performance.now), and sleeps that
// hand control back to the browser until their moment comes (Asyncify), so the show
// keeps its blocking waits while the page goes on drawing and taking input.

#include <chrono>

#include "machine/frame_clock.h"

namespace tusk::web {

class BrowserTime final : public machine::TimeSource {
 public:
  std::chrono::nanoseconds Now() override;
  void SleepUntil(std::chrono::nanoseconds moment) override;

  // From now on nothing waits: each sleep moves time straight to its moment, so the
  // show runs out to its end unseen, at once (when the page leaves it for another).
  void RunOut();

 private:
  bool running_out_ = false;
  std::chrono::nanoseconds out_now_{0};
};

}  // namespace tusk::web
