#pragma once
// Time in the page: the browser's monotonic clock (performance.now), and sleeps that
// hand control back to the browser until their moment comes (Asyncify), so the show
// keeps its blocking waits while the page goes on drawing and taking input.

#include <chrono>
#include <functional>
#include <utility>

#include "machine/frame_clock.h"

namespace tusk::web {

class BrowserTime final : public machine::TimeSource {
 public:
  std::chrono::nanoseconds Now() override;
  void SleepUntil(std::chrono::nanoseconds moment) override;

  // From now on nothing waits: each sleep moves time straight to its moment, so the
  // show runs out to its end unseen, at once (when the page leaves it for another).
  void RunOut();

  // Called after each wait the browser had control in: where the show learns what the
  // page found out meanwhile. (The page never calls into the program while a show
  // waits: a call then would use the stack the waiting show still needs.)
  void AfterEachWait(std::function<void()> hook) { after_wait_ = std::move(hook); }

 private:
  std::function<void()> after_wait_;
  bool running_out_ = false;
  std::chrono::nanoseconds out_now_{0};
};

}  // namespace tusk::web
