/*
 * Plays terminal display scenarios as a child run of this same test program, and builds the
 * quadrant frame the tests compare against. RunScenario opens the terminal display on standard
 * output and starts a show thread that plays either the firmware scene or the quadrant loop. The
 * calling thread then runs the display's loop until it ends. The show and the controlling test
 * share only files in the scenario directory: every show waits for DIR/finish, and the stop
 * scenario writes DIR/drawn and DIR/after-stop as it watches the display's counters.
 */
#include "terminal_scenarios.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fx/firmware_boot_scene.h"
#include "fx/scene_buffers.h"
#include "fx/stage.h"
#include "machine/console.h"
#include "machine/player.h"
#include "machine/video_device.h"
#include "platform/os/fd_sink.h"
#include "platform/terminal/terminal_display.h"

namespace tusk::testing {

namespace {

// A player whose clock already stands where the firmware scene starts.
class StoppedPlayer final : public machine::Player {
 public:
  void Call(uint16_t) override {}
  // The tick count is fixed and SetTicks and Call do nothing, so this player's clock never moves
  // from the scene's starting value.
  uint32_t Ticks() override { return fx::kFirmwareBootClock; }
  void SetTicks(uint32_t) override {}
};

// The controlling test creates DIR/finish to end a show, and each play loop checks for it once per
// pass.
bool Finished(const std::filesystem::path& dir) { return std::filesystem::exists(dir / "finish"); }

// Paces every loop pass at 14 ms, so checking for the finish file and presenting frames again does
// not spin.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(14)); }

// Creates an empty marker file for the controlling test to see, and closes it at once.
void Mark(const std::filesystem::path& path) { std::fclose(std::fopen(path.c_str(), "w")); }

void PlayQuadrants(platform::TerminalDisplay& display, const std::filesystem::path& dir, bool abort_when_drawn,
                   bool mark_stop) {
  platform::FdSink sink(display.ConsoleFd());
  machine::NullSink nowhere;
  const machine::Diagnostics notes(nowhere);
  machine::Console console(nullptr, sink, notes);
  console.PrintString((std::string(kScenarioBefore) + "$").c_str());
  auto frame = QuadrantFrame();
  frame->show_owns_display = true;
  bool said = false;
  uint64_t sent_at_stop = 0;  // frames sent when Ctrl+Z was taken
  bool stopped = false;
  bool marked = false;
  // The loop keeps going until the during-line has been printed and DIR/finish exists, so a finish
  // that comes early still waits for the first frame to be sent.
  while (!said || !Finished(dir)) {
    // Frames that change, so that each one sends something.
    if (mark_stop) frame->palette[kQuadrantColours[0] * 3] = frame->retrace % 2 == 0 ? 63 : 40;
    display.Present(*frame);
    // The retrace count drives the flicker: on even retraces the top left red is 63, on odd ones
    // 40.
    ++frame->retrace;
    if (mark_stop && !marked) {
      const platform::TerminalStats stats = display.Stats();
      if (stats.frames_sent > 0 && !std::filesystem::exists(dir / "drawn")) Mark(dir / "drawn");
      // The frame count is recorded at the first Ctrl+Z seen, and only a later increase proves
      // that a frame was sent after the stop.
      if (!stopped && stats.stops_asked > 0) {
        stopped = true;
        sent_at_stop = stats.frames_sent;
      }
      // after-stop is written once, and setting marked ends all further checks of the counters.
      if (stopped && stats.frames_sent > sent_at_stop) {
        Mark(dir / "after-stop");
        marked = true;
      }
    }
    // The abort waits until a frame is sent and no output is pending, so the process dies with its
    // first picture fully written.
    if (abort_when_drawn && display.Stats().frames_sent > 0 && !display.Stats().output_pending) std::abort();
    // The during-line is printed only once, after the first frame is sent, so it appears while the
    // picture is up.
    if (!said && display.Stats().frames_sent > 0) {
      console.PrintString((std::string(kScenarioDuring) + "$").c_str());
      said = true;
    }
    Pause();
  }
}

// Runs the firmware boot scene on the terminal display with a virtual frame clock, then keeps
// waiting on retraces until DIR/finish appears.
void PlayFirmware(platform::TerminalDisplay& display, const std::filesystem::path& dir) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  machine::VideoDevice video(clock, display);
  machine::MemoryArena arena;
  platform::FdSink sink(display.ConsoleFd());
  machine::NullSink nowhere;
  const machine::Diagnostics notes(nowhere);
  machine::Console console(&video, sink, notes);
  volume::DataVolume volume;
  StoppedPlayer player;
  machine::MusicClock music(video, &player);
  auto buffers = std::make_unique<fx::SceneBuffers>();
  fx::Stage stage{video, arena, console, volume, music, *buffers};
  console.PrintString((std::string(kScenarioBefore) + "$").c_str());
  video.SetGraphicsMode();
  video.WaitRetrace();
  fx::FirmwareBootScene(stage);
  // The configuration screen stays up, as it does for the scene's last 500 retraces.
  while (!Finished(dir)) {
    Pause();
    video.WaitRetrace();
  }
}

}  // namespace

std::unique_ptr<machine::DisplayFrame> QuadrantFrame() {
  auto frame = std::make_unique<machine::DisplayFrame>();
  frame->mode = machine::VideoMode::Graphics;
  frame->palette.fill(0);
  const uint8_t rgb[4][3] = {{63, 16, 0}, {5, 40, 20}, {10, 20, 63}, {63, 63, 33}};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) frame->palette[static_cast<size_t>(kQuadrantColours[i] * 3 + c)] = rgb[i][c];
  }
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    for (int x = 0; x < machine::kScreenWidth; ++x) {
      // The row picks 0 or 2 and the right half adds 1. For example, pixel (200, 150) gives 2 + 1
      // = 3, the bottom right quadrant, which is palette index 4.
      const int quadrant = (y < kQuadrantSplitRow ? 0 : 2) + (x < machine::kScreenWidth / 2 ? 0 : 1);
      frame->pixels[static_cast<size_t>(y * machine::kScreenWidth + x)] = kQuadrantColours[quadrant];
    }
  }
  return frame;
}

// Each 6-bit palette component is widened by Expand6To8 and packed with red at bit 16, green at
// bit 8 and blue in the low byte.
uint32_t ShownColour(const machine::DisplayFrame& frame, uint8_t index) {
  const auto i = static_cast<size_t>(index) * 3;
  return (uint32_t{machine::Expand6To8(frame.palette[i])} << 16) |
         (uint32_t{machine::Expand6To8(frame.palette[i + 1])} << 8) | machine::Expand6To8(frame.palette[i + 2]);
}

// The program path and the directory are each wrapped in single quotes for the shell. The path
// read from /proc/self/exe makes the scenario run this same test binary.
std::string ScenarioCommand(const std::string& name, const std::filesystem::path& dir) {
  return "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --scenario " + name + " '" + dir.string() +
         "'";
}

// Returns 2 if the terminal cannot be opened and 0 when the show finishes. Any other end of the
// display loop closes the display and exits at once with status 130.
int RunScenario(const std::string& name, const std::filesystem::path& dir) {
  std::string error;
  auto display = platform::TerminalDisplay::Open(STDOUT_FILENO, platform::TerminalColours::TrueColour, error);
  if (!display) {
    std::fprintf(stderr, "scenario: %s\n", error.c_str());
    return 2;
  }
  std::atomic<bool> finished{false};
  std::thread show([&] {
    if (name == kFirmwareScenario) {
      PlayFirmware(*display, dir);
    } else {
      PlayQuadrants(*display, dir, name == kAbortScenario, name == kStopScenario);
    }
    // The flag is stored before WakeUp, so the display loop finds it set when it wakes.
    finished.store(true);
    display->WakeUp();
  });
  if (display->Run(finished) == platform::LiveEnd::ShowFinished) {
    show.join();
    display.reset();
    return 0;
  }
  display->Close();
  // _Exit runs no destructors, so the show thread, still running, is never joined.
  std::_Exit(130);
}

}  // namespace tusk::testing

// The test program plays scenarios too (see terminal_scenarios.h).
int main(int argc, char** argv) {
  // Exactly three arguments after the program name, the first being --scenario, play a scenario
  // instead of running the test suite.
  if (argc == 4 && std::string(argv[1]) == "--scenario") return tusk::testing::RunScenario(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
