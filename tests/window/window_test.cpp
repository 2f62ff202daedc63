// The window display under a virtual X server: it opens, shows the show, and the
// program ends at once and cleanly when the window is closed or Ctrl+C is pressed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/listed_scenes.h"
#include "support/test_environment.h"
#include "support/test_support.h"
#include "window_support/window_fixture.h"

namespace tusk::testing {
namespace {

using namespace std::chrono_literals;

class WindowTest : public WindowProgramTestWithParam<bool> {};

TEST_P(WindowTest, EndsAtOnceAndCleanlyWhenClosedOrInterrupted) {
  const bool interrupt = GetParam();
  TempDir dir;
  WriteFile(dir / "tusk.vol", BuildTestVolume());
  const std::vector<SceneTime> scenes = ListedScenes();
  ASSERT_FALSE(scenes.empty()) << "tusk --scenes lists when the show ends";
  const pid_t tusk = StartTusk(dir, {});
  if (!WaitForWindow(tusk)) {
    const int status = WaitForExit(tusk);
    FAIL() << "no window appeared (status " << status << "): " << ReadText(dir / "stderr.bin");
  }
  // Into the show: the start-up lines are out (however long a busy machine takes).
  const std::string start_up = "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .";
  while (ReadText(dir / "stdout.bin") != start_up && !HasEnded(tusk)) std::this_thread::sleep_for(20ms);
  const auto asked = std::chrono::steady_clock::now();
  if (interrupt) {
    ::kill(tusk, SIGINT);
  } else if (!CloseWindow()) {
    EndNow(tusk);
    FAIL() << "the window could not be closed";
  }
  const int status = WaitForExit(tusk);
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(status, interrupt ? 130 : 0);
  // At once: it did not play on. By itself the show would have ended all but the time
  // already watched later, however busy the machine (it keeps to real time).
  EXPECT_LT(took, std::chrono::milliseconds(scenes.back().ms) - 500ms) << "it played on";
  EXPECT_EQ(ReadText(dir / "stdout.bin"), start_up);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("CtrlC") : std::string("CloseButton");
                         });

}  // namespace
}  // namespace tusk::testing
