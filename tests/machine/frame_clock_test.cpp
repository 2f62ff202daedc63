#include "machine/frame_clock.h"

#include <gtest/gtest.h>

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
      {0, 50, 0},          {1, 50, 0},           {2, 50, 1},  // 2 retraces = 28.5 ms
      {70, 50, 49},        {71, 50, 50},          // 71 retraces = 1.01 s
      {1402, 50, 1000},    {1401, 50, 999},       // 20.004 s and 19.990 s
      {70086, 1000, 999995},                       // 999.9957 s
      {1, 48000, 684},     {7009, 48000, 4800253},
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

TEST(FrameClock, RealTimeWaitReturnsAtTheNextRetrace) {
  FrameClock clock(ClockMode::RealTime);
  const uint64_t before = clock.Retrace();
  const uint64_t got = clock.WaitNextRetrace();
  EXPECT_EQ(got, before + 1);
  EXPECT_GE(clock.Retrace(), got);
  const uint64_t again = clock.WaitNextRetrace();
  EXPECT_GT(again, got);
}

TEST(FrameClock, SwitchingToRealTimeKeepsThePosition) {
  FrameClock clock(ClockMode::Virtual);
  for (int i = 0; i < 500; ++i) clock.WaitNextRetrace();
  clock.SwitchToRealTime();
  EXPECT_EQ(clock.Mode(), ClockMode::RealTime);
  EXPECT_GE(clock.Retrace(), 500u);
  EXPECT_LE(clock.Retrace(), 502u);
  EXPECT_GE(clock.Elapsed(50), 356u);  // 500 retraces = 7.134 s
}

}  // namespace
}  // namespace tusk::machine
