// Watching from a late start in a real window (under a virtual X server), and F12's
// screenshot of what the window shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "app/recording.h"
#include "platform/record/frame_writer.h"
#include "record_fixtures.h"
#include "support/test_environment.h"
#include "window_support/window_fixture.h"

namespace tusk::testing {
namespace {

using namespace std::chrono_literals;

class WatchingLate : public WindowProgramTest {};

TEST_F(WatchingLate, TheWindowShowsTheShowFromTheStartAskedAndF12SavesWhatItShows) {
  TempDir dir;
  // Halfway through: the show plays on for well over a minute after the start, so
  // however long the window takes to come up and answer F12 on a busy machine, it is
  // still playing; it is ended with Ctrl+C once the picture is saved.
  const uint64_t last = DefaultShowLast();
  const uint64_t start = last / 2;
  char start_text[32];
  std::snprintf(start_text, sizeof start_text, "%.6f", machine::RetraceSeconds(start) + 0.000001);
  const pid_t pid = StartTusk(dir, {"--data", BuildDir(), "--start", start_text});
  ASSERT_GT(pid, 0);
  const auto ended = [pid] { return HasEnded(pid); };
  const bool shown = WaitForWindow(pid);
  if (!shown) ADD_FAILURE() << "no window appeared; tusk said: " << ReadText(dir / "stderr.bin");
  // F12 until a picture is saved: before the start nothing is shown yet. A press is
  // made again when its answer is slow to come (one may be lost while the window
  // takes the focus), so a picture may be saved more than once.
  bool saved = false;
  size_t answers = 0;
  while (shown && !saved && !ended()) {
    PressKey("F12");
    const auto again_at = std::chrono::steady_clock::now() + 2s;
    std::string err;
    while (std::count(err.begin(), err.end(), '\n') == static_cast<std::ptrdiff_t>(answers) &&
           std::chrono::steady_clock::now() < again_at) {
      std::this_thread::sleep_for(20ms);
      const auto bytes = ReadFile(dir / "stderr.bin");
      err.assign(bytes.begin(), bytes.end());
    }
    answers = static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
    saved = err.find("tusk: saved") != std::string::npos;
  }
  if (!ended()) ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(saved) << "the show ended before a picture was saved";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  const auto out = ReadFile(dir / "stdout.bin");
  EXPECT_EQ(std::string(out.begin(), out.end()), "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .");

  // One line names the screenshot; it is the picture of a retrace after the start,
  // as a recording would show it.
  const auto err_bytes = ReadFile(dir / "stderr.bin");
  const std::string err(err_bytes.begin(), err_bytes.end());
  std::smatch match;
  ASSERT_TRUE(std::regex_search(err, match, std::regex("(^|\n)tusk: saved (tusk-([0-9]+)\\.png)\n"))) << err;
  EXPECT_TRUE(std::regex_match(
      err, std::regex("(tusk: no screenshot: nothing is shown yet\n)*(tusk: saved tusk-[0-9]+(-[0-9]+)?\\.png\n)+")))
      << err;
  const uint64_t retrace = std::stoull(match[3].str());
  EXPECT_GE(retrace, start);
  EXPECT_LE(retrace, last);
  const platform::ScreenImage png = ReadPng(dir / match[2].str());
  ASSERT_EQ(png.width, 1600);
  ASSERT_EQ(png.height, 1200);
  const ReferenceRun reference = RunReference(retrace, retrace + 1, false);
  platform::FrameWriter composer(1600, 1200);
  EXPECT_TRUE(png.pixels == composer.Compose(reference.frames[0]).pixels);
}

}  // namespace
}  // namespace tusk::testing
