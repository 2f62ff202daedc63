#include "web/browser_time.h"

#include <emscripten.h>

#include <cmath>

namespace tusk::web {

std::chrono::nanoseconds BrowserTime::Now() {
  if (running_out_) return out_now_;
  // performance.now(): milliseconds, monotonic, a fraction of a millisecond fine.
  return std::chrono::nanoseconds(static_cast<int64_t>(std::llround(emscripten_get_now() * 1e6)));
}

void BrowserTime::SleepUntil(std::chrono::nanoseconds moment) {
  if (running_out_) {
    if (moment > out_now_) out_now_ = moment;
    return;
  }
  const int64_t wait_ns = (moment - Now()).count();
  if (wait_ns <= 0) return;
  // The browser's timers count whole milliseconds; the frame clock sleeps again if
  // woken early, so rounding up never returns before the moment.
  emscripten_sleep(static_cast<unsigned>((wait_ns + 999999) / 1000000));
  if (after_wait_) after_wait_();
}

void BrowserTime::RunOut() {
  if (running_out_) return;
  out_now_ = Now();
  running_out_ = true;
}

}  // namespace tusk::web
