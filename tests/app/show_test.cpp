/*
 * Tests the show and its link to the music player in virtual time. Each run writes its console
 * into a pipe that is drained after the show ends, and a recording display sees every presented
 * frame. The checks cover console bytes, exit status, the retrace a show ended on, the final
 * screen and the low memory left.
 */
#include "app/show.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <string>

#include "app/player_link.h"
#include "music/tick_player.h"
#include "support/test_support.h"

namespace tusk::app {
namespace {

// Reads to end of file, so it returns only once every write end of the pipe is closed.
std::string Drain(int fd) {
  std::string out;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// What RunShow collects from one show: status, console bytes, presented frames and the retrace it
// ended on.
struct ShowRun {
  int status;
  std::string console;
  testing::RecordingDisplay display{false};
  uint64_t retraces;
};

// Runs a show in virtual time and collects its console bytes.
void RunShow(ShowSettings settings, ShowRun& run) {
  // The write end is closed before draining, since Drain reads until end of file.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  settings.console_fd = fds[1];
  // Virtual time is forced whatever the caller set.
  settings.clock_mode = platform::ClockMode::Virtual;
  Show show(settings, run.display);
  run.status = show.Run();
  // Read after Run returns: the retrace the show ended on.
  run.retraces = show.Clock().Retrace();
  ::close(fds[1]);
  run.console = Drain(fds[0]);
  ::close(fds[0]);
}

TEST(PlayerLink, StartWaitCountsTwentyFiveTicksThenSetsTheClockToZero) {
  platform::FrameClock clock(platform::ClockMode::Virtual);
  platform::NullDisplay display;
  platform::VideoDevice video(clock, display);
  music::TickPlayer player(clock);
  music::MusicClock music_clock(video);
  PlayerLink link(music_clock, &player);
  EXPECT_EQ(link.ReadClock(), 0u) << "no control block before detection";
  ASSERT_TRUE(link.DetectPlayer());
  link.CallPlayer(music::kPlayerLoad);
  link.CallPlayer(music::kPlayerStart);
  // The wait moves the virtual clock itself; 35 retraces reach only 499.45 ms, short of 0.5 s, so
  // it ends at the 36th.
  link.WaitForPlayerStart();
  // 25 ticks of 20 ms take 0.5 s: 36 retraces of 14.27 ms.
  EXPECT_EQ(clock.Retrace(), 36u);
  EXPECT_EQ(player.Ticks(), 0u);
  // 71 more retraces bring the clock from 36 to 107; 76 ticks have passed there, and 76 less the
  // 25 taken away by the reset gives 51.
  for (int i = 0; i < 71; ++i) video.WaitRetrace();
  // Reset at tick 25 (retrace 36, 0.514 s); retrace 107 is 1.527 s: tick 76.
  EXPECT_EQ(link.ReadClock(), 51u);
}

TEST(PlayerLink, WithoutAPlayerEveryOperationDoesNothing) {
  platform::FrameClock clock(platform::ClockMode::Virtual);
  platform::NullDisplay display;
  platform::VideoDevice video(clock, display);
  music::MusicClock music_clock(video);
  PlayerLink link(music_clock, nullptr);
  // Without a player detection fails, and the calls after it, the start wait included, leave the
  // clock reading zero.
  EXPECT_FALSE(link.DetectPlayer());
  link.CallPlayer(0);
  link.WaitForPlayerStart();
  EXPECT_EQ(link.ReadClock(), 0u);
}

TEST(Show, WithNoPlayerTheWholeOutputIsTheAbsentMessage) {
  testing::TempDir dir;
  ShowSettings settings;
  // The volume path points into an empty folder, yet only the absent message comes out: the player
  // check comes before the volume is opened.
  settings.player_resident = false;
  settings.volume_path = (dir / "tusk.vol").string();
  ShowRun run;
  RunShow(settings, run);
  EXPECT_EQ(run.status, kExitComplete);
  EXPECT_EQ(run.console, "Tonbox is not present!");
  EXPECT_EQ(run.retraces, 0u);
  EXPECT_TRUE(run.display.Summaries().empty()) << "the screen mode never changes";
}

TEST(Show, WithoutAVolumeTheOpenFailureFollowsTheStartUpMessagesInGraphicsMode) {
  testing::TempDir dir;
  ShowSettings settings;
  settings.volume_path = (dir / "tusk.vol").string();
  ShowRun run;
  RunShow(settings, run);
  // Only a non-complete status is checked here, not which one.
  EXPECT_NE(run.status, kExitComplete);
  EXPECT_EQ(run.console,
            "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .Can't find Tusk.Vol ...\r\n\r\n"
            "Restart your fucking computer ...\r\n");
}

TEST(Show, StartUpMessagesAlsoShowOnTheTextScreenUntilTheShowBegins) {
  testing::TempDir dir;
  ShowSettings settings;
  settings.volume_path = (dir / "tusk.vol").string();
  ShowRun run;
  std::string row0;
  // Keeps 31 characters, the length of the waiting message, from the first text-mode frame only.
  run.display.on_present = [&](const platform::DisplayFrame& frame) {
    if (frame.mode == platform::VideoMode::Text && row0.empty()) {
      for (int c = 0; c < 31; ++c) row0.push_back(static_cast<char>(frame.text.CharAt(0, c)));
    }
  };
  RunShow(settings, run);
  EXPECT_EQ(row0, "Waiting for Tonbox to start....");
}

TEST(Show, ACompleteShowEndsInAnEmptyTextScreen) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tusk.vol", testing::BuildTestVolume());
  ShowSettings settings;
  settings.volume_path = (dir / "tusk.vol").string();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  settings.console_fd = fds[1];
  // Unlike RunShow, the clock mode is left as the settings give it.
  testing::RecordingDisplay display(false);
  Show show(settings, display);
  EXPECT_EQ(show.Run(), kExitComplete);
  ::close(fds[1]);
  EXPECT_EQ(Drain(fds[0]), "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .");
  ::close(fds[0]);
  EXPECT_EQ(show.Video().Mode(), platform::VideoMode::Text);
  EXPECT_EQ(show.Video().Text().CharAt(0, 0), ' ');
  EXPECT_EQ(show.Video().Text().Cursor(), (platform::CursorPosition{0, 0}));
  // Back buffer, sort storage: the memory start-up takes.
  EXPECT_EQ(show.Arena().Low().Free(), platform::kLowMemoryPeak + platform::kPoolMargin - 100000);
}

TEST(Show, RunningOutOfMemoryInTheShowEndsItWithItsOwnStatusAndSaysSo) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tusk.vol", testing::BuildTestVolume());
  // The display the show presents to asks for memory that is not there, a few
  // retraces into the scenes (on whichever thread the show runs).
  testing::RecordingDisplay display(false);
  display.on_present = [](const platform::DisplayFrame& frame) {
    if (frame.retrace == 100) throw std::bad_alloc();
  };
  ShowSettings settings;
  settings.volume_path = (dir / "tusk.vol").string();
  int console[2];
  int notes[2];
  ASSERT_EQ(::pipe(console), 0);
  ASSERT_EQ(::pipe(notes), 0);
  settings.console_fd = console[1];
  settings.note_fd = notes[1];
  {
    // Scoped so the show is gone before the write ends are closed and drained.
    Show show(settings, display);
    EXPECT_EQ(show.Run(), kExitOutOfMemory);
    // Retrace 100 is the frame whose presenting threw.
    EXPECT_EQ(show.Clock().Retrace(), 100u) << "it ended there";
  }
  ::close(console[1]);
  ::close(notes[1]);
  EXPECT_EQ(Drain(console[0]), "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .");
  // The out-of-memory note goes only to the notes pipe; the console holds nothing after the
  // start-up messages.
  EXPECT_EQ(Drain(notes[0]), "tusk: out of memory; nothing more can be done\n");
  ::close(console[0]);
  ::close(notes[0]);
}

}  // namespace
}  // namespace tusk::app
