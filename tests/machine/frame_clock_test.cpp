#include "machine/frame_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tusk::machine {
namespace {

TEST(FrameClock, VirtualRetracesAdvanceOneAtATimeWithoutWaiting) {
  FrameClock clock(ClockMode::Virtual);
  EXPECT_EQ(clock.Retrace(), 0u);
  EXPECT_EQ(clock.WaitNextRetrace(), 1u);
  EXPECT_EQ(clock.WaitNextRetrace(), 2u);
  EXPECT_EQ(clock.Retrace(), 2u);
}

TEST(FrameClock, VirtualTimeIsExactVgaTiming) {
  FrameClock clock(ClockMode::Virtual);
  // 25175000 / 359200 retraces a second: 70086 retraces take 359200 * 70086 / 25175000 s.
  struct Case {
    uint64_t retraces;
    uint64_t units_per_second;
    uint64_t expected;
  };
  const Case cases[] = {
      {0, 50, 0},
      {1, 50, 0},
      {2, 50, 1},  // 2 retraces = 28.5 ms
      {70, 50, 49},
      {71, 50, 50},  // 71 retraces = 1.01 s
      {1402, 50, 1000},
      {1401, 50, 999},        // 20.004 s and 19.990 s
      {70086, 1000, 999995},  // 999.9957 s
      {1, 48000, 684},
      {7009, 48000, 4800253},
  };
  for (const Case& c : cases) {
    FrameClock fresh(ClockMode::Virtual);
    for (uint64_t at = 0; at < c.retraces; ++at) fresh.WaitNextRetrace();
    EXPECT_EQ(fresh.Elapsed(c.units_per_second), c.expected) << c.retraces << " retraces at " << c.units_per_second;
  }
}

TEST(FrameClock, RetraceTimesAreRoundedUpNanoseconds) {
  EXPECT_EQ(RetraceTime(0).count(), 0);
  EXPECT_EQ(RetraceTime(1).count(), 14268124);  // 14.2681231... ms
  EXPECT_EQ(RetraceTime(70086).count(), 999995678253);
}

// How many retraces can begin in `time`: one at most per retrace period, plus the one
// under way. (The period a nanosecond short: retrace times are rounded up.)
uint64_t RetracesWithin(std::chrono::steady_clock::duration time) {
  return static_cast<uint64_t>(time / (RetraceTime(1) - std::chrono::nanoseconds(1))) + 1;
}

TEST(FrameClock, RealTimeWaitReturnsAtTheNextRetrace) {
  FrameClock clock(ClockMode::RealTime);
  const auto asked = std::chrono::steady_clock::now();
  const uint64_t before = clock.Retrace();
  const uint64_t got = clock.WaitNextRetrace();
  const auto returned = std::chrono::steady_clock::now();
  // A later retrace, and never early: the clock stands at it when the wait returns.
  EXPECT_GT(got, before);
  EXPECT_GE(clock.Retrace(), got);
  // The next one after the retrace under way when it was called: no more can have
  // begun before it than the time this thread took allows (a busy machine may hold
  // the thread up between reading the clock and calling).
  EXPECT_LE(got, before + RetracesWithin(returned - asked));
  // And a wait returns no sooner than its retrace: the next wait, a retrace later.
  const uint64_t again = clock.WaitNextRetrace();
  EXPECT_GT(again, got);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, RetraceTime(again - before - 1) - std::chrono::nanoseconds(1));
}

TEST(FrameClock, SwitchingToRealTimeKeepsThePosition) {
  FrameClock clock(ClockMode::Virtual);
  for (int i = 0; i < 500; ++i) clock.WaitNextRetrace();
  const auto switched = std::chrono::steady_clock::now();
  clock.SwitchToRealTime();
  const uint64_t now = clock.Retrace();
  const auto read = std::chrono::steady_clock::now();
  EXPECT_EQ(clock.Mode(), ClockMode::RealTime);
  EXPECT_GE(now, 500u);
  // From 500 on in real time: only as many more as the time since the switch allows.
  EXPECT_LE(now, 500u + RetracesWithin(read - switched));
  EXPECT_GE(clock.Elapsed(50), 356u);  // 500 retraces = 7.134 s
}

// A show ended early runs out in virtual time: from the clock's next wait on, nothing
// waits and a late start never goes live; `running_out` runs once, on that wait.
TEST(FrameClock, RunningOutGoesOnInVirtualTimeAndNeverGoesLive) {
  struct Case {
    ClockMode mode;
    uint64_t live_at;  // 0: no late start
  };
  for (const Case& c : {Case{ClockMode::RealTime, 0}, Case{ClockMode::Virtual, 1000}}) {
    FrameClock clock(c.mode);
    int went_live = 0;
    int ran_out = 0;
    if (c.live_at > 0) clock.GoLiveAt(c.live_at, [&went_live] { ++went_live; });
    clock.OnRunOut([&ran_out] { ++ran_out; });
    clock.WaitNextRetrace();
    EXPECT_FALSE(clock.RunningOut());
    clock.RunOut();
    EXPECT_FALSE(clock.RunningOut()) << "until the clock's next wait";
    EXPECT_EQ(ran_out, 0);
    const uint64_t from = clock.WaitNextRetrace();
    EXPECT_TRUE(clock.RunningOut());
    EXPECT_EQ(clock.Mode(), ClockMode::Virtual);
    EXPECT_FALSE(clock.Seeking());
    // Each wait a retrace on, at once, past where a late start would have gone live.
    for (uint64_t n = 1; n <= 2000; ++n) EXPECT_EQ(clock.WaitNextRetrace(), from + n);
    EXPECT_EQ(went_live, 0);
    EXPECT_EQ(ran_out, 1);
  }
}

}  // namespace
}  // namespace tusk::machine
