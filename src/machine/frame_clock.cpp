/*
 * Converts between retraces and time with exact integer arithmetic, and drives FrameClock from a
 * TimeSource in real time or from its own counter in virtual time. Time is rounded up and retraces
 * are floored, so RetraceAt(RetraceTime(k)) is k and a sleep until RetraceTime(k) lands inside
 * retrace k. Late starts and run-out switch modes inside WaitNextRetrace.
 */
#include "machine/frame_clock.h"

#include <thread>

namespace tusk::machine {

namespace {
// 128-bit products: retrace x 359200 x 1e9 passes 64 bits after about 51,356 retraces, roughly
// twelve minutes.
__extension__ typedef unsigned __int128 Uint128;

class SteadyTimeSource final : public TimeSource {
 public:
  std::chrono::nanoseconds Now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void SleepUntil(std::chrono::nanoseconds moment) override {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(moment)));
  }
};
}  // namespace

std::chrono::nanoseconds RetraceTime(uint64_t retrace) {
  const Uint128 num = static_cast<Uint128>(retrace) * kDotsPerFrame * 1000000000u;
  // Rounded up: retrace 1 starts at 14,268,123.14 ns, given as 14,268,124.
  const Uint128 ns = (num + kDotClockHz - 1) / kDotClockHz;
  return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

uint64_t RetraceAt(std::chrono::nanoseconds since_origin) {
  if (since_origin.count() <= 0) return 0;
  const Uint128 ns = static_cast<Uint128>(since_origin.count());
  return static_cast<uint64_t>(ns * kDotClockHz / (Uint128{1000000000} * kDotsPerFrame));
}

uint64_t UnitsAtRetrace(uint64_t retrace, uint64_t units_per_second) {
  const Uint128 num = static_cast<Uint128>(retrace) * kDotsPerFrame * units_per_second;
  // Floored: retrace 1 at 48000 units a second is 684.87, giving 684; at 50 ticks a second, tick
  // 50 is first reached at retrace 71.
  return static_cast<uint64_t>(num / kDotClockHz);
}

uint64_t RetraceAtMicroseconds(uint64_t microseconds) {
  const Uint128 num = static_cast<Uint128>(microseconds) * kDotClockHz;
  return static_cast<uint64_t>(num / (Uint128{1000000} * kDotsPerFrame));
}

uint64_t RetraceMillisecondsUp(uint64_t retrace) {
  const Uint128 num = static_cast<Uint128>(retrace) * kDotsPerFrame * 1000;
  return static_cast<uint64_t>((num + kDotClockHz - 1) / kDotClockHz);
}

double RetraceSeconds(uint64_t retrace) {
  return static_cast<double>(retrace) * static_cast<double>(kDotsPerFrame) / static_cast<double>(kDotClockHz);
}

TimeSource& SteadyTime() {
  static SteadyTimeSource steady;
  return steady;
}

// The origin is taken now, so in real time retrace 0 begins at construction.
FrameClock::FrameClock(ClockMode mode, TimeSource& time) : mode_(mode), time_(&time), origin_(time.Now()) {}

uint64_t FrameClock::Retrace() const {
  if (mode_ == ClockMode::Virtual) return virtual_retrace_;
  return RetraceAt(time_->Now() - origin_);
}

uint64_t FrameClock::WaitNextRetrace() {
  // A run-out request is taken up once, before this wait counts.
  if (!ran_out_ && run_out_asked_.load(std::memory_order_acquire)) BeginRunOut();
  if (mode_ == ClockMode::Virtual) {
    ++virtual_retrace_;
    // With >=, a live retrace that has already passed goes live at the next wait.
    if (seeking_ && virtual_retrace_ >= live_at_) {
      seeking_ = false;
      if (going_live_) going_live_();
      SwitchToRealTime();
    }
    return virtual_retrace_;
  }
  // One past the current retrace, so a caller several retraces behind waits only for the next one
  // and skips those missed.
  const uint64_t next = Retrace() + 1;
  time_->SleepUntil(origin_ + RetraceTime(next));
  // A sleep never returns early on a steady source, but be exact about the index.
  while (Retrace() < next) time_->SleepUntil(origin_ + RetraceTime(next));
  return next;
}

uint64_t FrameClock::Elapsed(uint64_t units_per_second) const {
  if (mode_ == ClockMode::Virtual) return UnitsAtRetrace(virtual_retrace_, units_per_second);
  const std::chrono::nanoseconds ns = time_->Now() - origin_;
  if (ns.count() <= 0) return 0;
  return static_cast<uint64_t>(static_cast<Uint128>(ns.count()) * units_per_second / 1000000000u);
}

void FrameClock::GoLiveAt(uint64_t retrace, std::function<void()> going_live) {
  // Ignored in real time and for retrace 0, leaving seeking_ false.
  if (mode_ != ClockMode::Virtual || retrace == 0) return;
  seeking_ = true;
  live_at_ = retrace;
  going_live_ = std::move(going_live);
}

void FrameClock::BeginRunOut() {
  // From real time, the virtual count starts at the retrace reached, so the index never jumps
  // back.
  if (mode_ == ClockMode::RealTime) virtual_retrace_ = Retrace();
  mode_ = ClockMode::Virtual;
  seeking_ = false;
  ran_out_ = true;
  if (running_out_) running_out_();
}

void FrameClock::SwitchToRealTime() {
  if (mode_ == ClockMode::RealTime) return;
  // Backdating the origin makes Retrace() give virtual_retrace_ right after the switch, since
  // RetraceAt(RetraceTime(k)) is k.
  origin_ = time_->Now() - RetraceTime(virtual_retrace_);
  mode_ = ClockMode::RealTime;
}

}  // namespace tusk::machine
