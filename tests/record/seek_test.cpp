// A late start: the show runs unseen in virtual time up to a retrace, then goes on in
// real time with the music from the very same sample, exactly as if it had played
// from the start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "machine/audio_timeline.h"
#include "machine/video_device.h"
#include "music/soundtrack_player.h"
#include "record_fixtures.h"
#include "show/player_link.h"
#include "show/show.h"
#include "support/test_environment.h"

namespace tusk::testing {
namespace {

std::vector<int16_t> ReadSamples(const std::filesystem::path& file) {
  const std::vector<uint8_t> raw = ReadFile(file);
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// From the first sound on (a device may play a little silence before it starts).
std::vector<int16_t> FromFirstSound(const std::vector<int16_t>& samples) {
  const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
  const auto at = static_cast<std::ptrdiff_t>((first - samples.begin()) & ~std::ptrdiff_t{1});
  return {samples.begin() + at, samples.end()};
}

// The timeline's sound from `from_retrace`, `frames` long, rendered unbroken in
// virtual time by a player started like the show's.
std::vector<int16_t> TimelineSound(const std::vector<uint8_t>& module, uint64_t start_retrace, uint64_t from_retrace,
                                   size_t frames) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  music::SoundtrackPlayer player(clock, module, false);
  for (uint64_t r = 0; r < start_retrace; ++r) clock.WaitNextRetrace();
  player.Call(machine::kPlayerLoad);
  player.Call(machine::kPlayerStart);
  const uint64_t from = machine::TimelineFrameAtRetrace(from_retrace);
  const uint64_t to = from + frames;
  while (machine::TimelineFrameAtRetrace(clock.Retrace()) < to) clock.WaitNextRetrace();
  std::vector<int16_t> all(static_cast<size_t>(to) * 2);
  size_t got = 0;
  size_t n = 0;
  while ((n = player.RenderUpTo(to, all.data() + got * 2, (all.size() / 2) - got)) > 0) got += n;
  return {all.begin() + static_cast<std::ptrdiff_t>(from * 2), all.end()};
}

TEST(GoLive, TheMusicGoesOnOnTheDeviceFromTheSampleTheTimelineHasReached) {
  TempDir dir;
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv output("SDL_DISKAUDIOFILE", (dir / "heard.raw").string());
  const std::vector<uint8_t> module = DefaultData().soundtrack;
  ASSERT_FALSE(module.empty());
  constexpr uint64_t kStartRetrace = 7;   // functions 0 and 3 here
  constexpr uint64_t kLiveRetrace = 700;  // about ten seconds in
  machine::FrameClock clock(machine::ClockMode::Virtual);
  music::SoundtrackPlayer player(clock, module, false, nullptr, true);
  for (uint64_t r = 0; r < kStartRetrace; ++r) clock.WaitNextRetrace();
  player.Call(machine::kPlayerLoad);
  player.Call(machine::kPlayerStart);
  EXPECT_EQ(player.Mode(), machine::PlaybackMode::Virtual);
  for (uint64_t r = kStartRetrace; r < kLiveRetrace; ++r) clock.WaitNextRetrace();
  const uint32_t ticks = player.Ticks();
  EXPECT_EQ(ticks,
            machine::TimelineFrameAtRetrace(kLiveRetrace) / 960 - machine::TimelineFrameAtRetrace(kStartRetrace) / 960);

  player.GoLive();
  clock.SwitchToRealTime();
  ASSERT_EQ(player.Mode(), machine::PlaybackMode::Playback);
  EXPECT_EQ(player.Ticks(), ticks) << "the count goes on from where it stood";
  EXPECT_EQ(player.MusicFrames(),
            machine::TimelineFrameAtRetrace(kLiveRetrace) - machine::TimelineFrameAtRetrace(kStartRetrace));
  // The device plays on in real time: however slowly on a busy machine, it gets there.
  uint32_t last = ticks;
  while (player.Ticks() < ticks + 20) {
    const uint32_t now = player.Ticks();
    ASSERT_GE(now, last) << "never backwards";
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  player.StopAudio();
  ASSERT_GE(player.Ticks(), ticks + 20);

  const std::vector<int16_t> heard = FromFirstSound(ReadSamples(dir / "heard.raw"));
  ASSERT_GT(heard.size(), 2u * 20 * 960);
  const std::vector<int16_t> expected =
      FromFirstSound(TimelineSound(module, kStartRetrace, kLiveRetrace, heard.size() / 2 + 48000));
  ASSERT_GE(expected.size(), heard.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()))
      << "sample for sample the music an unbroken run plays from there";
}

TEST(GoLive, MutedTheCountGoesOnByTheSteadyClock) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  music::SoundtrackPlayer player(clock, DefaultData().soundtrack, true, nullptr, true);
  player.Call(machine::kPlayerLoad);
  player.Call(machine::kPlayerStart);
  for (int r = 0; r < 500; ++r) clock.WaitNextRetrace();
  const uint32_t ticks = player.Ticks();
  const auto live = std::chrono::steady_clock::now();
  player.GoLive();
  clock.SwitchToRealTime();
  const uint32_t then = player.Ticks();
  const auto read = std::chrono::steady_clock::now();
  EXPECT_EQ(player.Mode(), machine::PlaybackMode::SteadyClock);
  EXPECT_GE(then, ticks);
  // From where it stood, only as far as the time since allows (50 ticks a second).
  EXPECT_LE(then, ticks + 1 + static_cast<uint32_t>((read - live) / std::chrono::milliseconds(20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_GE(player.Ticks(), ticks + 5) << "50 ticks a second of real time";
}

// What a watcher would see, reduced to a hash of each picture (mode, pixels or text,
// palette).
uint64_t PictureHash(const machine::DisplayFrame& frame) {
  uint64_t h = HashBytes(frame.palette.data(), frame.palette.size());
  if (frame.mode == machine::VideoMode::Graphics) {
    h ^= HashBytes(frame.pixels.data(), frame.pixels.size()) * 31;
  } else {
    h ^= 0x9E3779B97F4A7C15ull;
  }
  return h;
}

TEST(LateStart, TheShowGoesLiveAtTheRetraceAskedWithThePictureAndMusicOfAnUnbrokenRun) {
  // The last band of the credits fading out: every retrace shows a different palette.
  const ReferenceRun whole = RunReference(0, 0, false);
  const uint64_t start = whole.last_retrace - 2000 - 120;
  constexpr int kLiveFrames = 60;
  const ReferenceRun reference = RunReference(start, start + 200, true);

  TempDir dir;
  // The real-time part runs in a child, which ends itself once it has seen enough.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "heard.raw").c_str(), 1);
    RecordingDisplay seen(false);
    DefaultData data;
    machine::FrameClock clock(machine::ClockMode::Virtual);
    music::SoundtrackPlayer player(clock, data.soundtrack, false, nullptr, true);
    clock.GoLiveAt(start, [&] { player.GoLive(); });
    app::Show show({clock, seen, &player, data.nowhere, data.notes, data.files}, data.settings);
    int live = 0;
    uint32_t live_ticks = 0;
    seen.on_present = [&](const machine::DisplayFrame& frame) {
      if (live == 0) live_ticks = player.Ticks();
      if (live < kLiveFrames) {
        const uint64_t line[3] = {frame.retrace, PictureHash(frame),
                                  clock.Mode() == machine::ClockMode::RealTime ? 1u : 0u};
        if (::write(fds[1], line, sizeof line) != sizeof line) ::_exit(3);
        ++live;
      }
      // Once the pictures are in, until the device has played a fifth of a second:
      // on a busy machine its thread may lag behind the show's.
      if (live == kLiveFrames && player.Ticks() >= live_ticks + 10) {
        player.StopAudio();
        ::_exit(0);
      }
    };
    show.Run();
    ::_exit(2);
  }
  ::close(fds[1]);
  std::vector<uint64_t> lines;
  uint64_t line[3];
  while (::read(fds[0], line, sizeof line) == static_cast<ssize_t>(sizeof line))
    lines.insert(lines.end(), line, line + 3);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(lines.size(), 3u * kLiveFrames);

  // Nothing before the start is shown; the first picture is that retrace's, exactly.
  EXPECT_EQ(lines[0], start);
  EXPECT_EQ(lines[1], PictureHash(reference.frames[0]));
  // From there the clock is real: each picture is one of the unbroken run's, in order,
  // never ahead of its retrace (a loaded machine may drop a retrace now and then).
  size_t matched = 0;
  for (int i = 0; i < kLiveFrames; ++i) {
    const uint64_t retrace = lines[3 * static_cast<size_t>(i)];
    EXPECT_EQ(lines[3 * static_cast<size_t>(i) + 2], 1u) << "real time from the start on";
    while (matched < reference.frames.size() &&
           PictureHash(reference.frames[matched]) != lines[3 * static_cast<size_t>(i) + 1]) {
      ++matched;
    }
    ASSERT_LT(matched, reference.frames.size()) << "picture at retrace " << retrace << " is none of the run's";
    EXPECT_LE(start + matched, retrace);
  }
  EXPECT_GT(matched, 30u) << "the show moved on";

  // The music heard is the timeline's from the start retrace on, sample for sample.
  const std::vector<int16_t> heard = FromFirstSound(ReadSamples(dir / "heard.raw"));
  const std::vector<int16_t> expected = FromFirstSound(reference.audio);
  ASSERT_GT(heard.size(), 2u * 4800);
  const size_t compared = std::min(heard.size(), expected.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(compared), expected.begin()));
}

}  // namespace
}  // namespace tusk::testing
