#pragma once
// The show's frame clock: the display's vertical retraces.
//
// The VGA scans 800 x 449 dots a frame at a 25.175 MHz dot clock, so a retrace comes
// every 359200 / 25175000 s (about 70.086 Hz). In real time the retraces follow the
// steady clock and waiting sleeps; in virtual time retrace k happens at exactly
// k * 359200 / 25175000 s and nothing ever waits, so every run is identical.

#include <chrono>
#include <cstdint>

namespace tusk::platform {

inline constexpr uint64_t kDotClockHz = 25175000;
inline constexpr uint64_t kDotsPerFrame = 800 * 449;

enum class ClockMode : uint8_t { RealTime, Virtual };

class FrameClock {
 public:
  explicit FrameClock(ClockMode mode);

  ClockMode Mode() const { return mode_; }

  // Index of the latest retrace that has begun (retrace 0 begins at the origin).
  uint64_t Retrace() const;

  // Returns at the start of the next retrace and gives its index. In real time a
  // caller that fell behind waits for the next retrace to come, as on the hardware.
  uint64_t WaitNextRetrace();

  // Whole units of 1 / units_per_second elapsed since the origin, floored. In virtual
  // time this is exact: floor(retrace * 359200 * units_per_second / 25175000).
  uint64_t Elapsed(uint64_t units_per_second) const;

  // Goes on in real time from the current virtual moment (used after seeking).
  void SwitchToRealTime();

  // Start of retrace `index` as a duration from the origin, rounded up to whole ns.
  static std::chrono::nanoseconds RetraceTime(uint64_t index);

 private:
  using Clock = std::chrono::steady_clock;
  ClockMode mode_;
  Clock::time_point origin_;
  uint64_t virtual_retrace_ = 0;
};

}  // namespace tusk::platform
