// The player's tick count from audio frames: 960 frames a tick at 48 kHz.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "machine/audio_timeline.h"
#include "machine/frame_clock.h"
#include "music/heard_position.h"

namespace tusk::music {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(TickCounter, CountsTheTickBoundariesCrossedSinceItWasSet) {
  struct Case {
    uint32_t set_ticks;
    uint64_t set_frame;
    uint64_t frame;
    uint32_t want;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {0, 0, 959, 0},
      {0, 0, 960, 1},
      {0, 0, 48000, 50},
      {0, 0, 48000 * 60, 3000},
      {7, 0, 1919, 8},
      // Set in the middle of a tick: the next boundary already counts one.
      {0, 24000 + 500, 24000 + 959, 0},
      {0, 24000 + 500, 24960, 1},
      {0, 24500, 24500 + 960, 1},
      // The count wraps like the u32 it is.
      {0xFFFFFFFFu, 0, 960, 0},
      {0xFFFFFFFEu, 960, 3 * 960, 0},
  };
  for (const Case& c : cases) {
    machine::TickCounter counter;
    counter.Set(c.set_ticks, c.set_frame);
    EXPECT_EQ(counter.At(c.frame), c.want) << c.set_ticks << " at " << c.set_frame << ", read at " << c.frame;
  }
}

TEST(TickCounter, InVirtualTimeTicksAreFloorOfTimeTimesFifty) {
  // floor(frames / 960) at the frame of each retrace equals the frame clock's 50 Hz count.
  machine::FrameClock clock(machine::ClockMode::Virtual);
  machine::TickCounter counter;
  for (uint64_t retrace = 0; retrace < 20000; ++retrace) {
    ASSERT_EQ(clock.Elapsed(machine::kSampleRateHz), machine::TimelineFrameAtRetrace(retrace)) << retrace;
    ASSERT_EQ(counter.At(machine::TimelineFrameAtRetrace(retrace)), clock.Elapsed(machine::kTicksPerSecond)) << retrace;
    clock.WaitNextRetrace();
  }
  // 70.086 retraces a second: retrace 701 is 10.00195 s, frame 480093, tick 500.
  EXPECT_EQ(machine::TimelineFrameAtRetrace(701), 480093u);
  EXPECT_EQ(counter.At(machine::TimelineFrameAtRetrace(701)), 500u);
}

TEST(HeardPosition, IsWhatWasDeliveredLessOneBufferGrowingAtTheSampleRate) {
  HeardPosition heard(1024, 48000);
  EXPECT_EQ(heard.At(milliseconds(5)), 0u) << "nothing heard before the first request";
  heard.OnRequest(0, milliseconds(10));
  EXPECT_EQ(heard.At(milliseconds(10)), 0u);
  EXPECT_EQ(heard.At(milliseconds(15)), 0u) << "never past what had been delivered before the request";
  heard.OnRequest(1024, milliseconds(31));
  EXPECT_EQ(heard.At(milliseconds(31)), 0u) << "the first buffer starts to play";
  EXPECT_EQ(heard.At(milliseconds(41)), 480u) << "10 ms later";
  EXPECT_EQ(heard.At(nanoseconds(31000000 + 21333333)), 1023u);
  EXPECT_EQ(heard.At(milliseconds(80)), 1024u) << "a late request: the position waits at the delivered end";
  heard.OnRequest(2048, milliseconds(81));
  EXPECT_EQ(heard.At(milliseconds(81)), 1024u);
  EXPECT_EQ(heard.At(milliseconds(91)), 1504u);
}

TEST(HeardPosition, NeverRunsBackwardsWhenRequestsComeEarlyOrLate) {
  HeardPosition heard(1024, 48000);
  // Requests with jitter around the 21.33 ms a buffer lasts; reads every millisecond.
  const int jitter_us[] = {0, 3000, -2500, 4000, -4000, 1000, 0, -1000, 2500, -3000};
  uint64_t delivered = 0;
  int64_t next_request_us = 0;
  uint64_t last = 0;
  size_t k = 0;
  for (int64_t t_us = 0; t_us < 2000000; t_us += 1000) {
    if (t_us >= next_request_us) {
      heard.OnRequest(delivered, std::chrono::microseconds(t_us));
      delivered += 1024;
      next_request_us += 21333 + jitter_us[k++ % 10];
    }
    const uint64_t now = heard.At(std::chrono::microseconds(t_us));
    ASSERT_GE(now, last) << "at " << t_us << " us";
    ASSERT_LE(now - last, 48u * 6) << "no jump of more than a few ms at " << t_us << " us";
    ASSERT_LE(now, delivered);
    last = now;
  }
  // After 2 s the listener has heard about 2 s less one buffer, within one buffer.
  EXPECT_NEAR(static_cast<double>(last), 96000.0 - 1024.0, 1024.0);
}

}  // namespace
}  // namespace tusk::music
