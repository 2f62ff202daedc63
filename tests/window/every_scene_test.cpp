// Closing the window and Ctrl+C in every scene: the program ends at once with the
// status of how it was ended, its standard output holding the start-up lines alone
// and its standard error only what the user asked for. Watching starts a moment into
// each scene (--start with the time --scenes lists); F12's screenshot names the
// retrace on the screen, which proves the scene was showing. "At once" is held without
// a clock of the test's own: the program ends before the show, which keeps to real
// time, could have reached its end by itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/recording.h"
#include "show/show.h"
#include "support/listed_scenes.h"
#include "support/test_environment.h"
#include "window_support/window_fixture.h"

namespace tusk::testing {
namespace {

using namespace std::chrono_literals;

struct Case {
  size_t scene;
  bool interrupt;  // Ctrl+C; else the window's close button
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << app::kShowSequence[c.scene].name << (c.interrupt ? ", Ctrl+C" : ", closed");
}

// The retraces of the screenshots saved, in the order they were.
std::vector<uint64_t> SavedRetraces(const std::string& err) {
  std::vector<uint64_t> retraces;
  const std::regex saved("tusk: saved tusk-([0-9]+)(-[0-9]+)?\\.png\n");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), saved); it != std::sregex_iterator(); ++it) {
    retraces.push_back(std::stoull((*it)[1].str()));
  }
  return retraces;
}

class EveryScene : public WindowProgramTestWithParam<Case> {};

TEST_P(EveryScene, EndsAtOnceWhenClosedOrInterrupted) {
  const Case c = GetParam();
  const std::vector<SceneTime> scenes = ListedScenes();
  ASSERT_EQ(scenes.size(), app::kSceneCount + 1) << "tusk --scenes lists every scene and the end";
  const SceneTime& scene = scenes[c.scene];
  ASSERT_EQ(scene.name, app::kShowSequence[c.scene].name);
  const uint64_t scene_end_ms = scenes[c.scene + 1].ms;

  TempDir dir;
  const pid_t pid = StartTusk(dir, {"--data", BuildDir(), "--start", SecondsText(scene.ms + 300)});
  if (!WaitForWindow(pid)) {
    WaitForExit(pid);
    FAIL() << "no window appeared: " << ReadText(dir / "stderr.bin");
  }
  // F12 until a picture is saved: before the start nothing is shown yet. A busy
  // machine may answer several presses at once, so a picture may be saved more than
  // once (tusk-RETRACE-2.png...).
  const std::regex saved("(^|\n)tusk: saved tusk-([0-9]+)\\.png\n");
  std::smatch match;
  std::string err;
  while (!std::regex_search(err, match, saved) && !HasEnded(pid)) {
    PressKey("F12");
    std::this_thread::sleep_for(100ms);
    err = ReadText(dir / "stderr.bin");
  }
  if (match.empty()) {
    const int status = WaitForExit(pid);
    FAIL() << "the show ended (status " << status << ") with no screenshot saved: " << err;
  }
  const uint64_t retrace = std::stoull(match[2].str());
  // The screenshot's retrace lies in the scene: the scene was showing.
  const uint64_t shown_ms = machine::RetraceMillisecondsUp(retrace);
  EXPECT_GE(retrace, machine::RetraceAtMicroseconds((scene.ms + 300) * 1000)) << scene.name;
  EXPECT_LT(shown_ms, scene_end_ms) << scene.name << ": the scene was over before the window went";

  // By the time it is asked to end, the show is at least as far as the last picture
  // saved; on its own it would play on to its end, which in real time is no sooner
  // than that far ahead, however busy the machine.
  const std::vector<uint64_t> saved_retraces = SavedRetraces(ReadText(dir / "stderr.bin"));
  ASSERT_FALSE(saved_retraces.empty());
  const uint64_t show_end_ms = scenes.back().ms;
  const uint64_t latest_ms = machine::RetraceMillisecondsUp(saved_retraces.back());
  const auto asked = std::chrono::steady_clock::now();
  if (c.interrupt) {
    ASSERT_EQ(::kill(pid, SIGINT), 0);
  } else if (!CloseWindow()) {
    EndNow(pid);
    FAIL() << scene.name << ": the window could not be closed";
  }
  const int status = WaitForExit(pid);
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(status, c.interrupt ? 130 : 0) << scene.name;
  EXPECT_LT(took, std::chrono::milliseconds(show_end_ms - latest_ms)) << scene.name << ": it played on to the end";
  EXPECT_EQ(ReadText(dir / "stdout.bin"), "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .")
      << scene.name;
  EXPECT_TRUE(std::regex_match(
      ReadText(dir / "stderr.bin"),
      std::regex("(tusk: no screenshot: nothing is shown yet\n)*(tusk: saved tusk-[0-9]+(-[0-9]+)?\\.png\n)+")))
      << scene.name << ": " << ReadText(dir / "stderr.bin");
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (size_t scene = 0; scene < app::kSceneCount; ++scene) {
    cases.push_back({scene, false});
    cases.push_back({scene, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Scenes, EveryScene, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name = app::kShowSequence[param.param.scene].name;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name + (param.param.interrupt ? "_CtrlC" : "_Closed");
                         });

}  // namespace
}  // namespace tusk::testing
