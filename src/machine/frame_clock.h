#pragma once
// The show's frame clock: the display's vertical retraces, and the one place where
// retraces and time are turned into each other.
//
// The VGA scans 800 x 449 dots a frame at a 25.175 MHz dot clock, so a retrace comes
// every 359200 / 25175000 s (about 70.086 Hz). In real time the retraces follow a time
// source (the steady clock natively) and waiting sleeps; in virtual time retrace k
// happens at exactly k * 359200 / 25175000 s and nothing ever waits, so every run is
// identical. A late start runs in virtual time up to a chosen retrace and goes on in
// real time from there, as if it had played in real time from the start.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <numeric>

namespace tusk::machine {

inline constexpr uint64_t kDotClockHz = 25175000;
inline constexpr uint64_t kDotsPerFrame = 800 * 449;
// The retrace rate as a fraction in lowest terms, retraces a second: 125875 / 1796.
inline constexpr uint64_t kRetraceRateNumerator = kDotClockHz / std::gcd(kDotClockHz, kDotsPerFrame);
inline constexpr uint64_t kRetraceRateDenominator = kDotsPerFrame / std::gcd(kDotClockHz, kDotsPerFrame);

// The start of retrace `retrace` from the origin, rounded up to whole nanoseconds.
std::chrono::nanoseconds RetraceTime(uint64_t retrace);
// The latest retrace begun `since_origin` after the origin (0 before it).
uint64_t RetraceAt(std::chrono::nanoseconds since_origin);
// Whole units of 1 / units_per_second elapsed at the start of retrace `retrace`:
// floor(retrace * 359200 * units_per_second / 25175000). Ticks at 50, sample frames
// at 48000.
uint64_t UnitsAtRetrace(uint64_t retrace, uint64_t units_per_second);
// The retrace shown `microseconds` into the show: floor(t * 25175000 / 359200).
uint64_t RetraceAtMicroseconds(uint64_t microseconds);
// The start of retrace `retrace` in whole milliseconds, rounded up: the earliest
// millisecond at which it is shown.
uint64_t RetraceMillisecondsUp(uint64_t retrace);
// The start of retrace `retrace` in seconds (for messages).
double RetraceSeconds(uint64_t retrace);

// Real time for the clock, counted from a fixed moment; it never goes back.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual std::chrono::nanoseconds Now() = 0;
  // Returns at `moment` or later, without spinning.
  virtual void SleepUntil(std::chrono::nanoseconds moment) = 0;
};
// The standard library's steady clock; sleeping blocks the calling thread.
TimeSource& SteadyTime();

enum class ClockMode : uint8_t { RealTime, Virtual };

class FrameClock {
 public:
  explicit FrameClock(ClockMode mode, TimeSource& time = SteadyTime());

  ClockMode Mode() const { return mode_; }

  // Index of the latest retrace that has begun (retrace 0 begins at the origin).
  uint64_t Retrace() const;

  // Returns at the start of the next retrace and gives its index. In real time a
  // caller that fell behind waits for the next retrace to come, as on the hardware.
  uint64_t WaitNextRetrace();

  // Whole units of 1 / units_per_second elapsed since the origin, floored. In virtual
  // time this is exact: UnitsAtRetrace(Retrace(), units_per_second).
  uint64_t Elapsed(uint64_t units_per_second) const;

  // A late start (virtual time only): the clock stays virtual until retrace `retrace`
  // begins, then goes on in real time. `going_live` runs as that retrace begins, while
  // the clock still stands on the virtual timeline (a player takes up the music from
  // exactly that retrace's sample there), right before the switch.
  void GoLiveAt(uint64_t retrace, std::function<void()> going_live = {});
  // True in virtual time before a late start: nothing is shown yet.
  bool Seeking() const { return seeking_; }

  // Goes on in real time from the current virtual moment.
  void SwitchToRealTime();

  // Any thread: the show is to end early, unseen (its data has changed, and it starts
  // again). From its next wait on the clock runs out in virtual time: nothing waits,
  // nothing is shown any more, a late start never goes live, and `running_out` (given
  // before the show starts) runs on the clock's thread as it begins, so that what
  // follows the clock (the music) follows it there too.
  void RunOut() { run_out_asked_.store(true, std::memory_order_release); }
  void OnRunOut(std::function<void()> running_out) { running_out_ = std::move(running_out); }
  // True once the clock runs out (on the clock's thread).
  bool RunningOut() const { return ran_out_; }

 private:
  void BeginRunOut();

  ClockMode mode_;
  TimeSource* time_;
  std::chrono::nanoseconds origin_{0};
  uint64_t virtual_retrace_ = 0;
  bool seeking_ = false;
  uint64_t live_at_ = 0;
  std::function<void()> going_live_;
  std::atomic<bool> run_out_asked_{false};
  bool ran_out_ = false;
  std::function<void()> running_out_;
};

}  // namespace tusk::machine
