/*
 * Drives the whole show in virtual time over in-memory files and string sinks, and checks what
 * reaches the console, the error notes and the screen. ShowRun bundles one run's devices. Its Run
 * builds a fresh Show over them, runs it to its exit status, and copies out the retrace count,
 * final video mode, text screen and free low memory. The PlayerLink tests exercise the player
 * handshake alone, with a PlaybackPlayer on the same virtual clock. Failures are provoked by
 * leaving out the player or the volume, by a sink that refuses writes, and by a display that
 * throws bad_alloc.
 */
#include "show/show.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>

#include "machine/playback_player.h"
#include "show/player_link.h"
#include "support/test_support.h"

namespace tusk::app {
namespace {

// A show in virtual time over a volume in memory, its console bytes and notes kept.
struct ShowRun {
  // With player_resident false, the show is handed a null player.
  explicit ShowRun(bool player_resident = true) : resident(player_resident) {}
  // Runs the show over `volume` (none: no tusk.vol at all).
  void Run(const std::vector<uint8_t>* volume) {
    // With no volume, the file store stays empty, so opening tusk.vol fails with "No such file or
    // directory".
    if (volume != nullptr) files.Put("tusk.vol", *volume);
    Show show({clock, display, resident ? &player : nullptr, console, notes, files}, ShowSettings{});
    status = show.Run();
    // These results are read after Run returns but while the Show still exists, from the shared
    // clock and from the show's own video and arena.
    retraces = clock.Retrace();
    end_mode = show.Video().Mode();
    end_text = show.Video().Text();
    low_free = show.Arena().Low().Free();
  }
  bool resident;
  machine::MemoryFiles files;
  machine::StringSink console;
  machine::StringSink err;
  machine::Diagnostics notes{err};
  machine::FrameClock clock{machine::ClockMode::Virtual};
  machine::PlaybackPlayer player{clock, nullptr};
  testing::RecordingDisplay display{false};
  ExitStatus status = ExitStatus::Complete;
  uint64_t retraces = 0;
  machine::VideoMode end_mode = machine::VideoMode::Graphics;
  machine::TextConsole end_text{};
  size_t low_free = 0;
};

TEST(PlayerLink, StartWaitCountsTwentyFiveTicksThenSetsTheClockToZero) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  machine::NullDisplay display;
  machine::VideoDevice video(clock, display);
  machine::PlaybackPlayer player(clock, nullptr);
  machine::MusicClock music_clock(video);
  PlayerLink link(music_clock, &player);
  EXPECT_EQ(link.ReadClock(), 0u) << "no control block before detection";
  ASSERT_TRUE(link.DetectPlayer());
  link.CallPlayer(machine::kPlayerLoad);
  link.CallPlayer(machine::kPlayerStart);
  link.WaitForPlayerStart();
  // 25 ticks of 20 ms take 0.5 s: 36 retraces of 14.27 ms.
  EXPECT_EQ(clock.Retrace(), 36u);
  EXPECT_EQ(player.Ticks(), 0u);
  // Each WaitRetrace advances the virtual clock by one retrace, taking it from 36 to 107.
  for (int i = 0; i < 71; ++i) video.WaitRetrace();
  // Reset at tick 25 (retrace 36, 0.514 s); retrace 107 is 1.527 s: tick 76.
  EXPECT_EQ(link.ReadClock(), 51u);
}

// A null player makes detection fail, yet calling the player, waiting for it and reading its clock
// must all still be allowed, and the clock reads zero.
TEST(PlayerLink, WithoutAPlayerEveryOperationDoesNothing) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  machine::NullDisplay display;
  machine::VideoDevice video(clock, display);
  machine::MusicClock music_clock(video);
  PlayerLink link(music_clock, nullptr);
  EXPECT_FALSE(link.DetectPlayer());
  link.CallPlayer(0);
  link.WaitForPlayerStart();
  EXPECT_EQ(link.ReadClock(), 0u);
}

// The player check comes before the volume: with neither present, the status is still Complete
// rather than a volume failure, no retrace passes and the display records nothing.
TEST(Show, WithNoPlayerTheWholeOutputIsTheAbsentMessage) {
  ShowRun run(false);
  run.Run(nullptr);
  EXPECT_EQ(run.status, ExitStatus::Complete);
  EXPECT_EQ(run.console.text, "Tonbox is not present!");
  EXPECT_EQ(run.retraces, 0u);
  EXPECT_TRUE(run.display.Summaries().empty()) << "the screen mode never changes";
}

TEST(Show, WithoutAVolumeTheOpenFailureFollowsTheStartUpMessagesInGraphicsMode) {
  ShowRun run;
  run.Run(nullptr);
  EXPECT_EQ(run.status, ExitStatus::VolumeFailure);
  // The start-up messages reach the console before the volume is opened, and the failure text
  // follows on the same output. The system's reason goes to the error sink, prefixed with the
  // program name.
  EXPECT_EQ(run.console.text,
            "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .Can't find Tusk.Vol ...\r\n\r\n"
            "Restart your fucking computer ...\r\n");
  EXPECT_EQ(run.err.text, "tusk: cannot open tusk.vol: No such file or directory\n");
  EXPECT_EQ(run.end_mode, machine::VideoMode::Graphics);
}

TEST(Show, StartUpMessagesAlsoShowOnTheTextScreenUntilTheShowBegins) {
  ShowRun run;
  std::string row0;
  // Only the first text-mode frame is sampled; its row 0 must already hold the first start-up
  // message.
  run.display.on_present = [&](const machine::DisplayFrame& frame) {
    if (frame.mode == machine::VideoMode::Text && row0.empty()) {
      for (int c = 0; c < 31; ++c) row0.push_back(static_cast<char>(frame.text.CharAt(0, c)));
    }
  };
  run.Run(nullptr);
  EXPECT_EQ(row0, "Waiting for Tonbox to start....");
}

TEST(Show, ACompleteShowEndsInAnEmptyTextScreen) {
  ShowRun run;
  const std::vector<uint8_t> volume = testing::BuildTestVolume();
  run.Run(&volume);
  EXPECT_EQ(run.status, ExitStatus::Complete);
  EXPECT_EQ(run.console.text, "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .");
  // A complete run writes nothing to the error sink and leaves text mode with a blank screen and
  // the cursor at the top left.
  EXPECT_EQ(run.err.text, "");
  EXPECT_EQ(run.end_mode, machine::VideoMode::Text);
  EXPECT_EQ(run.end_text.CharAt(0, 0), ' ');
  EXPECT_EQ(run.end_text.Cursor(), (machine::CursorPosition{0, 0}));
  // Back buffer, sort storage: the memory start-up takes.
  EXPECT_EQ(run.low_free, machine::kLowMemoryPeak + machine::kPoolMargin - 100000);
}

TEST(Show, ConsoleTextThatCannotBeWrittenIsSaidOnceAndTheRunIsNotComplete) {
  struct BrokenSink final : machine::ByteSink {
    // Every write fails with EPIPE, so the run ends as OutputFailed. The note carries EPIPE's
    // system text and appears once, though several messages were lost.
    int Write(std::string_view) override { return EPIPE; }
  } broken;
  machine::MemoryFiles files;
  files.Put("tusk.vol", testing::BuildTestVolume());
  machine::StringSink err;
  const machine::Diagnostics notes(err);
  machine::FrameClock clock(machine::ClockMode::Virtual);
  machine::PlaybackPlayer player(clock, nullptr);
  machine::NullDisplay display;
  Show show({clock, display, &player, broken, notes, files});
  EXPECT_EQ(show.Run(), ExitStatus::OutputFailed);
  EXPECT_EQ(err.text, "tusk: cannot write to standard output (Broken pipe): console messages were lost\n");
}

TEST(Show, RunningOutOfMemoryInTheShowEndsItWithItsOwnStatusAndSaysSo) {
  ShowRun run;
  // The display the show presents to asks for memory that is not there, a few
  // retraces into the scenes (on whichever thread the show runs).
  run.display.on_present = [](const machine::DisplayFrame& frame) {
    // Throwing at retrace 100 ends the show there. The retrace count stops at 100, the console
    // keeps only the start-up messages, and the exception becomes the OutOfMemory status with its
    // own note.
    if (frame.retrace == 100) throw std::bad_alloc();
  };
  const std::vector<uint8_t> volume = testing::BuildTestVolume();
  run.Run(&volume);
  EXPECT_EQ(run.status, ExitStatus::OutOfMemory);
  EXPECT_EQ(run.retraces, 100u) << "it ended there";
  EXPECT_EQ(run.console.text, "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .");
  EXPECT_EQ(run.err.text, "tusk: out of memory; nothing more can be done\n");
}

}  // namespace
}  // namespace tusk::app
