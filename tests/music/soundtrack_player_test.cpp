// The resident player: its clock in virtual time, in real time with an audio device
// (SDL's disk driver) and without one, and the audio it renders for a recorder.
#include "music/soundtrack_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "machine/display.h"
#include "machine/playback_player.h"
#include "machine/video_device.h"
#include "music/module_renderer.h"
#include "music_fixtures.h"
#include "show/player_link.h"
#include "support/test_environment.h"
#include "support/test_support.h"

namespace tusk::music {
namespace {

constexpr uint64_t kRetraceBatch = 4000;

// A whole start-up in virtual time: detect, functions 0 and 3, the start wait.
struct VirtualRig {
  explicit VirtualRig(std::vector<uint8_t> module, bool mute = false)
      : clock(machine::ClockMode::Virtual),
        video(clock, display),
        player(clock, std::move(module), mute),
        music_clock(video),
        link(music_clock, &player) {}
  void StartUp() {
    ASSERT_TRUE(link.DetectPlayer());
    link.CallPlayer(machine::kPlayerLoad);
    link.CallPlayer(machine::kPlayerStart);
    link.WaitForPlayerStart();
  }
  machine::FrameClock clock;
  machine::NullDisplay display;
  machine::VideoDevice video;
  SoundtrackPlayer player;
  machine::MusicClock music_clock;
  app::PlayerLink link;
};

TEST(SoundtrackPlayer, InVirtualTimeTheStartWaitEndsAtTickTwentyFiveAndTheClockRunsFromZero) {
  VirtualRig rig(testing::ShortModule());
  rig.StartUp();
  EXPECT_EQ(rig.player.Mode(), machine::PlaybackMode::Virtual);
  EXPECT_EQ(rig.clock.Retrace(), 36u) << "25 ticks of 20 ms take 0.5 s: 36 retraces";
  EXPECT_EQ(rig.player.Ticks(), 0u);
  for (int i = 0; i < 71; ++i) rig.video.WaitRetrace();
  EXPECT_EQ(rig.link.ReadClock(), 51u) << "reset at tick 25 (retrace 36); retrace 107 is tick 76";
}

TEST(SoundtrackPlayer, InVirtualTimeCountsExactlyAsTheClockAlonePlayer) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  SoundtrackPlayer player(clock, testing::ShortModule(), false);
  machine::PlaybackPlayer reference(clock, nullptr);
  for (machine::Player* p : {static_cast<machine::Player*>(&player), static_cast<machine::Player*>(&reference)}) {
    p->SetTicks(9);  // before the start the count stands still
  }
  for (int i = 0; i < 13; ++i) clock.WaitNextRetrace();
  ASSERT_EQ(player.Ticks(), 9u);
  for (machine::Player* p : {static_cast<machine::Player*>(&player), static_cast<machine::Player*>(&reference)}) {
    p->Call(machine::kPlayerLoad);
    p->Call(machine::kPlayerStart);
  }
  uint32_t previous = player.Ticks();
  for (uint64_t r = 0; r < kRetraceBatch; ++r) {
    clock.WaitNextRetrace();
    if (r == 500 || r == 2999) {
      player.SetTicks(0);
      reference.SetTicks(0);
      previous = 0;
    }
    const uint32_t now = player.Ticks();
    ASSERT_EQ(now, reference.Ticks()) << "retrace " << r;
    ASSERT_TRUE(now == previous || now == previous + 1) << "steady, never backwards: retrace " << r;
    previous = now;
  }
}

TEST(SoundtrackPlayer, RendersTheTimelineSampleExactAndTheSameEveryRun) {
  // Audio pulled retrace by retrace, as a recorder would, in two separate runs, and
  // once more in a single pull at the end: every frame agrees.
  auto run = [](bool per_retrace) {
    VirtualRig rig(testing::ShortModule());
    std::vector<int16_t> audio;
    std::vector<int16_t> chunk(2 * 4096);
    auto pull = [&] {
      const uint64_t until = machine::TimelineFrameAtRetrace(rig.clock.Retrace());
      size_t n = 0;
      while ((n = rig.player.RenderUpTo(until, chunk.data(), chunk.size() / 2)) > 0) {
        audio.insert(audio.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * n));
      }
    };
    for (int i = 0; i < 10; ++i) rig.video.WaitRetrace();  // silence before the start
    rig.StartUp();
    for (int i = 0; i < 300; ++i) {
      rig.video.WaitRetrace();
      if (per_retrace) pull();
    }
    pull();
    EXPECT_EQ(rig.player.RenderedUpTo(), machine::TimelineFrameAtRetrace(rig.clock.Retrace()));
    EXPECT_EQ(audio.size(), 2 * machine::TimelineFrameAtRetrace(rig.clock.Retrace()));
    return audio;
  };
  const std::vector<int16_t> first = run(true);
  const std::vector<int16_t> second = run(true);
  const std::vector<int16_t> whole = run(false);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, whole);

  // Before the start (retrace 10, with functions 0 and 3) nothing plays; from there the
  // module plays from its beginning.
  const size_t start = machine::TimelineFrameAtRetrace(10);
  EXPECT_EQ(testing::Rms(first, 0, start), 0.0);
  std::string error;
  auto renderer = ModuleRenderer::Open(testing::ShortModule(), error);
  ASSERT_NE(renderer, nullptr);
  std::vector<int16_t> music(first.size() - 2 * start);
  renderer->Render(music.data(), music.size() / 2);
  EXPECT_TRUE(std::equal(music.begin(), music.end(), first.begin() + static_cast<std::ptrdiff_t>(2 * start)));
  EXPECT_GT(testing::Rms(first, start, first.size() / 2), 500.0);
}

TEST(SoundtrackPlayer, RendersNothingPastThePresentAndSilenceWhenMuted) {
  VirtualRig loud(testing::ShortModule());
  VirtualRig muted(testing::ShortModule(), true);
  loud.StartUp();
  muted.StartUp();
  std::vector<int16_t> buffer(2 * 48000, 1);
  const uint64_t now = machine::TimelineFrameAtRetrace(loud.clock.Retrace());
  EXPECT_EQ(loud.player.RenderUpTo(now + 10000, buffer.data(), 48000), now) << "up to the present only";
  EXPECT_EQ(loud.player.RenderUpTo(now + 10000, buffer.data(), 48000), 0u);
  ASSERT_EQ(muted.player.RenderUpTo(now, buffer.data(), 48000), now);
  EXPECT_EQ(testing::Rms(buffer, 0, now), 0.0);
  for (int i = 0; i < 200; ++i) {
    loud.video.WaitRetrace();
    muted.video.WaitRetrace();
    ASSERT_EQ(muted.player.Ticks(), loud.player.Ticks()) << "the same clock, muted or not";
  }
}

// Waits (in real time) until the player has counted `ticks`: its device or clock
// moves on by itself, however slowly a busy machine lets it.
void WaitForTicks(SoundtrackPlayer& player, uint32_t ticks) {
  while (player.Ticks() < ticks) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(SoundtrackPlayer, PlaysThroughAnAudioDeviceAndCountsWhatWasHeard) {
  testing::TempDir dir;
  const std::string file = (dir / "out.raw").string();
  testing::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  testing::ScopedEnv output("SDL_DISKAUDIOFILE", file);
  machine::FrameClock clock(machine::ClockMode::RealTime);
  machine::StringSink said;
  const machine::Diagnostics notes(said);
  SoundtrackPlayer player(clock, testing::ShortModule(), false, &notes);
  player.Call(machine::kPlayerLoad);
  ASSERT_EQ(player.Mode(), machine::PlaybackMode::Playback);
  EXPECT_EQ(player.Ticks(), 0u);
  player.Call(machine::kPlayerStart);
  WaitForTicks(player, 25);
  const auto reset_at = std::chrono::steady_clock::now();
  player.SetTicks(0);
  uint32_t previous = 0;
  while (previous < 15) {
    const uint32_t now = player.Ticks();
    const auto now_at = std::chrono::steady_clock::now();
    ASSERT_GE(now, previous);
    // A device held up on a busy machine may catch up all at once, but the count never
    // gets ahead of the time that has passed: 50 ticks a second, with a tick or two of
    // slack (a device buffer's worth, the tick under way at the reset).
    const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now_at - reset_at).count();
    ASSERT_LE(now, static_cast<uint32_t>(elapsed_ms / 20 + 2)) << "never ahead of real time";
    previous = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  player.StopAudio();
  const uint64_t heard = player.MusicFrames();
  const uint32_t frozen = player.Ticks();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(player.Ticks(), frozen) << "a closed device is heard no further";
  EXPECT_EQ(said.text, "") << "nothing reported with a device";

  // The device wrote the module from its beginning, sample for sample, and at least
  // all that the clock says was heard.
  const std::vector<uint8_t> raw = testing::ReadFile(file);
  std::vector<int16_t> written(raw.size() / 2);
  std::memcpy(written.data(), raw.data(), written.size() * 2);
  const size_t frames = written.size() / 2;
  EXPECT_GE(frames, heard);
  EXPECT_GE(heard, (25 + 15) * machine::kFramesPerTick);
  // A paused device plays silence: drop it, and compare what follows.
  auto first_sound = [](const std::vector<int16_t>& x) {
    return static_cast<size_t>(std::find_if(x.begin(), x.end(), [](int16_t v) { return v != 0; }) - x.begin()) &
           ~size_t{1};
  };
  std::string error;
  auto renderer = ModuleRenderer::Open(testing::ShortModule(), error);
  std::vector<int16_t> expected(written.size());
  renderer->Render(expected.data(), frames);
  const size_t lead_in = first_sound(written);
  ASSERT_LT(lead_in, written.size());
  const size_t skip = first_sound(expected);
  const size_t compared = written.size() - lead_in;
  EXPECT_TRUE(std::equal(written.begin() + static_cast<std::ptrdiff_t>(lead_in), written.end(),
                         expected.begin() + static_cast<std::ptrdiff_t>(skip)))
      << "the module as rendered, " << compared / 2 << " frames";
  EXPECT_GT(testing::Rms(written, 0, frames), 500.0) << "not silent";
}

TEST(SoundtrackPlayer, WithoutAnAudioDeviceSaysSoOnceAndKeepsTimeByTheSteadyClock) {
  testing::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  machine::FrameClock clock(machine::ClockMode::RealTime);
  machine::StringSink sink;
  const machine::Diagnostics notes(sink);
  SoundtrackPlayer player(clock, testing::ShortModule(), false, &notes);
  player.Call(machine::kPlayerLoad);
  player.Call(machine::kPlayerLoad);
  player.Call(machine::kPlayerStart);
  EXPECT_EQ(player.Mode(), machine::PlaybackMode::SteadyClock);
  WaitForTicks(player, 3);
  const std::string said = sink.text;
  EXPECT_EQ(said.rfind("tusk: no audio device (", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  EXPECT_NE(said.find("playing silent"), std::string::npos);
}

TEST(SoundtrackPlayer, TheSoundLibrariesOwnMessagesNeverReachStandardError) {
  // The system's own driver: on a machine without a sound card ALSA fails, and would
  // say so in lines of its own.
  testing::ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
  testing::TempDir dir;
  const std::string captured = (dir / "stderr.txt").string();
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  ::close(file);
  machine::StringSink said;
  {
    machine::FrameClock clock(machine::ClockMode::RealTime);
    const machine::Diagnostics notes(said);
    SoundtrackPlayer player(clock, testing::ShortModule(), false, &notes);
    player.Call(machine::kPlayerLoad);
    player.Call(machine::kPlayerStart);
    player.StopAudio();
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_EQ(testing::ReadFile(captured).size(), 0u)
      << "standard error held: " << std::string(testing::ReadFile(captured).begin(), testing::ReadFile(captured).end());
  // Without a device the program's own note says so, once.
  EXPECT_TRUE(said.text.empty() || said.text.rfind("tusk: no audio device (", 0) == 0) << said.text;
}

TEST(SoundtrackPlayer, StopsItsDeviceFromAnotherThreadWhileTheClockIsRead) {
  testing::TempDir dir;
  testing::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  testing::ScopedEnv output("SDL_DISKAUDIOFILE", (dir / "out.raw").string());
  machine::FrameClock clock(machine::ClockMode::RealTime);
  SoundtrackPlayer player(clock, testing::ShortModule(), false);
  player.Call(machine::kPlayerLoad);
  player.Call(machine::kPlayerStart);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    uint32_t last = 0;
    while (!stop.load()) {
      const uint32_t now = player.Ticks();
      EXPECT_GE(now, last);
      last = now;
      player.Call(machine::kPlayerPoll);
    }
  });
  WaitForTicks(player, 3);
  player.StopAudio();
  player.StopAudio();
  stop.store(true);
  reader.join();
}

}  // namespace
}  // namespace tusk::music
