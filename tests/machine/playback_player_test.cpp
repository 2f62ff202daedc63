/*
 * Tests PlaybackPlayer, which gives the show its tick count. With sound, it counts 960 frames
 * heard to a tick, so 48000 frames make 50 ticks. With no sound, after Silence, or after
 * SoundLost, it counts 50 ticks a second by the steady clock, carrying on from where the count
 * stood. With a virtual clock it counts from timeline frames until the clock goes live, and then
 * starts playback at the music's own frame. ManualTime moves time only when the test moves it, and
 * FakePlayback reports whatever count of heard frames the test sets.
 */
#include "machine/playback_player.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tusk::machine {
namespace {

using std::chrono::nanoseconds;

// Time that moves only when the test moves it (or a sleep reaches its moment).
class ManualTime final : public TimeSource {
 public:
  // Time starts at one second and moves only through Advance or a sleep.
  nanoseconds Now() override { return now; }
  void SleepUntil(nanoseconds moment) override {
    // A sleep moves time forward to its moment and never moves it back.
    if (moment > now) now = moment;
  }
  void Advance(std::chrono::milliseconds by) { now += by; }
  nanoseconds now{1000000000};
};

// Sound played out there: each Prepare and Play is kept; the test says how much has
// been heard.
class FakePlayback final : public SoundPlayback {
 public:
  std::string_view Name() const override { return name; }
  bool Prepare(std::string& error) override {
    ++prepares;
    if (!refuse_prepare.empty()) error = refuse_prepare;
    return refuse_prepare.empty();
  }
  bool Play(uint64_t from_frame, std::string& error) override {
    plays.push_back(from_frame);
    if (!refuse.empty()) error = refuse;
    // heard is set back to 0 on each Play, so it counts from the frame the music was played from.
    heard = 0;
    return refuse.empty();
  }
  uint64_t HeardFrames() override { return heard; }
  void Stop() override { ++stops; }

  std::vector<uint64_t> plays;
  uint64_t heard = 0;
  int stops = 0;
  int prepares = 0;
  std::string refuse;          // not empty: Play fails with this reason
  std::string refuse_prepare;  // not empty: Prepare fails with this reason
  std::string name = "audio";
};

TEST(PlaybackPlayer, TicksFollowTheFramesHeardNotTheClock) {
  ManualTime time;
  FrameClock clock(ClockMode::RealTime, time);
  FakePlayback sound;
  PlaybackPlayer player(clock, &sound);
  ASSERT_EQ(player.Mode(), PlaybackMode::Playback);
  player.Call(kPlayerLoad);
  EXPECT_TRUE(sound.plays.empty()) << "nothing plays before function 3";
  player.Call(kPlayerStart);
  ASSERT_EQ(sound.plays, std::vector<uint64_t>{0}) << "the music from its first frame";

  struct Step {
    uint64_t heard;
    uint32_t ticks;
  };
  // 959 frames are still short of the first tick, and 960 complete it.
  const Step steps[] = {{0, 0}, {959, 0}, {960, 1}, {47999, 49}, {48000, 50}, {480000, 500}};
  for (const Step& step : steps) {
    sound.heard = step.heard;
    // Three seconds pass at each step, yet the count follows only the frames heard.
    time.Advance(std::chrono::milliseconds(3000));  // the clock runs on; only the sound counts
    EXPECT_EQ(player.Ticks(), step.ticks) << step.heard << " frames heard";
  }
  // A count written counts on from the frame heard then, on the music's tick boundaries.
  sound.heard = 48500;
  // Written at 48500 frames, which is 50.52 ticks; the next boundary is 51 * 960 = 48960, so 48959
  // still counts 0.
  player.SetTicks(0);
  sound.heard = 48959;
  EXPECT_EQ(player.Ticks(), 0u);
  sound.heard = 48960;
  EXPECT_EQ(player.Ticks(), 1u);
}

TEST(PlaybackPlayer, TheCountStandsStillUntilTheMusicStarts) {
  ManualTime time;
  FrameClock clock(ClockMode::RealTime, time);
  FakePlayback sound;
  PlaybackPlayer player(clock, &sound);
  player.SetTicks(7);
  time.Advance(std::chrono::milliseconds(5000));
  // Before the music starts, five seconds pass and the count holds at 7.
  EXPECT_EQ(player.Ticks(), 7u);
  player.Call(kPlayerStart);
  sound.heard = 960 * 3;
  // 3 ticks heard are added to the 7 that were written.
  EXPECT_EQ(player.Ticks(), 10u);
}

TEST(PlaybackPlayer, WithoutSoundTheSteadyClockCounts) {
  struct Case {
    const char* name;
    bool with_playback;
    std::string refuse;
    std::string refuse_prepare;
    std::string note;
  };
  const Case cases[] = {
      {"no playback", false, "", "", ""},
      {"playback that cannot play", true, "the page has no sound", "",
       "tusk: no audio (the page has no sound); playing silent, timed by the steady clock\n"},
      {"a device that cannot be opened", true, "", "no such driver",
       "tusk: no audio device (no such driver); playing silent, timed by the steady clock\n"},
  };
  for (const Case& c : cases) {
    ManualTime time;
    FrameClock clock(ClockMode::RealTime, time);
    FakePlayback sound;
    sound.refuse = c.refuse;
    sound.refuse_prepare = c.refuse_prepare;
    if (!c.refuse_prepare.empty()) sound.name = "audio device";
    StringSink notes_out;
    const Diagnostics notes(notes_out);
    // A null playback, or one that refuses Prepare or Play, leaves the player counting by the
    // steady clock.
    PlaybackPlayer player(clock, c.with_playback ? &sound : nullptr, &notes);
    player.Call(kPlayerLoad);
    player.Call(kPlayerStart);
    EXPECT_EQ(player.Mode(), PlaybackMode::SteadyClock) << c.name;
    time.Advance(std::chrono::milliseconds(2010));
    // 2010 ms at 50 ticks a second is 100.5, which counts as 100.
    EXPECT_EQ(player.Ticks(), 100u) << c.name;
    sound.heard = 960 * 1000;  // whatever the sound says, it is not listened to
    EXPECT_EQ(player.Ticks(), 100u) << c.name;
    EXPECT_EQ(notes_out.text, c.note) << c.name;
    // When Prepare fails, Play is never called.
    EXPECT_TRUE(sound.plays.empty() || c.refuse_prepare.empty()) << c.name << ": never played unready";
  }
}

TEST(PlaybackPlayer, FunctionZeroReadiesTheSoundOnceAndFunctionThreePlaysIt) {
  ManualTime time;
  FrameClock clock(ClockMode::RealTime, time);
  FakePlayback sound;
  PlaybackPlayer player(clock, &sound);
  player.Call(kPlayerLoad);
  EXPECT_EQ(sound.prepares, 1);
  EXPECT_TRUE(sound.plays.empty());
  // A second load does not prepare the sound again.
  player.Call(kPlayerLoad);
  player.Call(kPlayerStart);
  EXPECT_EQ(sound.prepares, 1) << "readied once";
  EXPECT_EQ(sound.plays, std::vector<uint64_t>{0});

  // Function 3 alone readies the sound first.
  FakePlayback alone;
  PlaybackPlayer started(clock, &alone);
  started.Call(kPlayerStart);
  EXPECT_EQ(alone.prepares, 1);
  EXPECT_EQ(alone.plays, std::vector<uint64_t>{0});
}

TEST(PlaybackPlayer, ALateStartAfterFunctionZeroReadiesTheSoundAsFunctionZeroWould) {
  ManualTime time;
  FrameClock clock(ClockMode::Virtual, time);
  FakePlayback sound;
  PlaybackPlayer player(clock, &sound);
  clock.GoLiveAt(5, [&player] { player.GoLive(); });
  player.Call(kPlayerLoad);
  // In virtual time the sound is left alone until the clock goes live.
  EXPECT_EQ(sound.prepares, 0) << "nothing is readied in virtual time";
  while (clock.Retrace() < 5) clock.WaitNextRetrace();
  // Going live after the load prepares the sound as the load would have, without playing it.
  EXPECT_EQ(sound.prepares, 1) << "readied, paused, when it goes live";
  EXPECT_TRUE(sound.plays.empty());
  player.Call(kPlayerStart);
  EXPECT_EQ(sound.prepares, 1);
  EXPECT_EQ(sound.plays, std::vector<uint64_t>{0});
}

TEST(PlaybackPlayer, ALateStartPlaysFromTheFrameTheMusicHasReached) {
  constexpr uint64_t kStartRetrace = 10;   // function 3, in virtual time
  constexpr uint64_t kLiveRetrace = 7000;  // where the viewer starts watching
  ManualTime time;
  FrameClock clock(ClockMode::Virtual, time);
  FakePlayback sound;
  PlaybackPlayer player(clock, &sound);
  EXPECT_EQ(player.Mode(), PlaybackMode::Virtual);
  clock.GoLiveAt(kLiveRetrace, [&player] { player.GoLive(); });
  player.Call(kPlayerLoad);
  while (clock.Retrace() < kStartRetrace) clock.WaitNextRetrace();
  player.Call(kPlayerStart);
  EXPECT_TRUE(sound.plays.empty()) << "nothing plays in virtual time";
  while (clock.Retrace() < kLiveRetrace - 1) clock.WaitNextRetrace();
  // Timeline frames where the music started and where the viewer joins.
  const uint64_t started = TimelineFrameAtRetrace(kStartRetrace);
  const uint64_t live = TimelineFrameAtRetrace(kLiveRetrace);
  // Before going live, the count is the tick the timeline has reached less the tick the music
  // started on.
  EXPECT_EQ(player.Ticks(), TimelineFrameAtRetrace(kLiveRetrace - 1) / kFramesPerTick - started / kFramesPerTick);

  clock.WaitNextRetrace();  // goes live
  EXPECT_EQ(clock.Mode(), ClockMode::RealTime);
  EXPECT_EQ(player.Mode(), PlaybackMode::Playback);
  // Playback starts at the live frame less the start frame: the music's own position, not the
  // show's.
  ASSERT_EQ(sound.plays, std::vector<uint64_t>{live - started}) << "the music's own frame at the live retrace";
  // From here the sound is the clock, and the count runs on unbroken.
  for (const uint64_t heard : {uint64_t{0}, uint64_t{500}, uint64_t{960}, uint64_t{48000 * 3}}) {
    sound.heard = heard;
    // After going live, the frames heard carry on from the live frame, so the count continues
    // without a jump.
    EXPECT_EQ(player.Ticks(), (live + heard) / kFramesPerTick - started / kFramesPerTick) << heard;
  }
}

TEST(PlaybackPlayer, ALateStartBeforeTheMusicStartsPlaysItFromItsStart) {
  ManualTime time;
  FrameClock clock(ClockMode::Virtual, time);
  FakePlayback sound;
  PlaybackPlayer player(clock, &sound);
  clock.GoLiveAt(5, [&player] { player.GoLive(); });
  while (clock.Retrace() < 5) clock.WaitNextRetrace();
  EXPECT_TRUE(sound.plays.empty());
  player.Call(kPlayerStart);
  // Going live before function 3 leaves nothing to catch up, so the music plays from frame 0.
  EXPECT_EQ(sound.plays, std::vector<uint64_t>{0});
  sound.heard = 960 * 4;
  EXPECT_EQ(player.Ticks(), 4u);
}

TEST(PlaybackPlayer, SilencedItCountsOnByTheClockFromWhereItStood) {
  ManualTime time;
  FrameClock clock(ClockMode::RealTime, time);
  FakePlayback sound;
  PlaybackPlayer player(clock, &sound);
  player.Call(kPlayerStart);
  sound.heard = 48000;
  ASSERT_EQ(player.Ticks(), 50u);
  player.Silence();
  EXPECT_EQ(sound.stops, 1);
  EXPECT_EQ(player.Mode(), PlaybackMode::SteadyClock);
  // Silence keeps the count at 50 ticks; one second more by the clock makes it 100.
  EXPECT_EQ(player.Ticks(), 50u);
  time.Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(player.Ticks(), 100u);
}

TEST(PlaybackPlayer, SoundLostOnTheWaySaysSoAndCountsOnByTheClock) {
  ManualTime time;
  FrameClock clock(ClockMode::RealTime, time);
  FakePlayback sound;
  StringSink notes_out;
  const Diagnostics notes(notes_out);
  PlaybackPlayer player(clock, &sound, &notes);
  player.Call(kPlayerStart);
  sound.heard = 960 * 20;
  player.SoundLost("the soundtrack could not be decoded");
  EXPECT_EQ(notes_out.text,
            "tusk: no audio (the soundtrack could not be decoded); playing silent, timed by the steady clock\n");
  EXPECT_EQ(player.Ticks(), 20u);
  time.Advance(std::chrono::milliseconds(200));
  // Counting on from 20 ticks, 200 ms at 50 ticks a second adds 10.
  EXPECT_EQ(player.Ticks(), 30u);
  player.SoundLost("again");
  // The second SoundLost neither stops the sound again nor writes a second note.
  EXPECT_EQ(sound.stops, 1) << "said once";
  EXPECT_EQ(notes_out.text.find("again"), std::string::npos);
}

}  // namespace
}  // namespace tusk::machine
