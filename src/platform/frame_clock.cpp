/*
 * Converts steady-clock time to retrace indices and back in 128-bit integers, so nanoseconds times
 * the dot clock cannot overflow. In virtual mode a counter stands in for time and moves only
 * through WaitNextRetrace. SwitchToRealTime sets the origin back so that real time continues from
 * that counter.
 */
#include "platform/frame_clock.h"

#include <thread>

namespace tusk::platform {

namespace {
__extension__ typedef unsigned __int128 u128;

uint64_t RetraceAt(std::chrono::nanoseconds since_origin) {
  if (since_origin.count() <= 0) return 0;
  const u128 ns = static_cast<u128>(since_origin.count());
  // Floors the value. Retrace 1 begins 14268123.1 ns in, so at 14268123 ns this still gives 0.
  return static_cast<uint64_t>(ns * kDotClockHz / (u128{1000000000} * kDotsPerFrame));
}
}  // namespace

FrameClock::FrameClock(ClockMode mode) : mode_(mode), origin_(Clock::now()) {}

std::chrono::nanoseconds FrameClock::RetraceTime(uint64_t index) {
  const u128 num = static_cast<u128>(index) * kDotsPerFrame * 1000000000u;
  // Rounds up, so RetraceAt of the result is exactly index. Retrace 1 becomes 14268124 ns, where
  // RetraceAt gives 1.
  const u128 ns = (num + kDotClockHz - 1) / kDotClockHz;
  return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

uint64_t FrameClock::Retrace() const {
  if (mode_ == ClockMode::Virtual) return virtual_retrace_;
  return RetraceAt(Clock::now() - origin_);
}

uint64_t FrameClock::WaitNextRetrace() {
  if (mode_ == ClockMode::Virtual) return ++virtual_retrace_;
  const uint64_t next = Retrace() + 1;
  std::this_thread::sleep_until(origin_ + RetraceTime(next));
  // sleep_until never returns early on a steady clock, but be exact about the index.
  while (Retrace() < next) std::this_thread::yield();
  return next;
}

uint64_t FrameClock::Elapsed(uint64_t units_per_second) const {
  if (mode_ == ClockMode::Virtual) {
    const u128 num = static_cast<u128>(virtual_retrace_) * kDotsPerFrame * units_per_second;
    return static_cast<uint64_t>(num / kDotClockHz);
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin_);
  if (ns.count() <= 0) return 0;
  return static_cast<uint64_t>(static_cast<u128>(ns.count()) * units_per_second / 1000000000u);
}

void FrameClock::SwitchToRealTime() {
  if (mode_ == ClockMode::RealTime) return;
  // Right after the switch, Retrace() equals the old virtual_retrace_.
  origin_ = Clock::now() - RetraceTime(virtual_retrace_);
  mode_ = ClockMode::RealTime;
}

}  // namespace tusk::platform
