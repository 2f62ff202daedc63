// The window's own controls: Escape leaves full screen or closes the window, Ctrl+Q
// closes it, Ctrl+C interrupts. Nothing the show does changes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/test_environment.h"
#include "support/test_support.h"
#include "window_support/window_fixture.h"

namespace tusk::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kStartUpLines[] = "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .";

constexpr int kRunning = -2;

// Waits up to `limit` for the program to end: its exit status, or kRunning while it
// runs on (it is not stopped).
int ExitWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < end);
  return kRunning;
}

// Presses `key` until the program ends (a press may be lost while the window is not
// yet focused); its exit status, or -1 when it never ended.
int PressUntilEnded(const std::string& display, pid_t pid, const std::string& key) {
  for (int press = 0; press < 30; ++press) {
    PressKey(display, key);
    const int status = ExitWithin(pid, 1000ms);
    if (status != kRunning) return status;
  }
  EndNow(pid);
  return kRunning;
}

struct KeyCase {
  const char* name;
  const char* key;
  int status;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class WindowKeys : public WindowProgramTestWithParam<KeyCase> {};

TEST_P(WindowKeys, EndTheProgramAsTheCloseButtonOrCtrlCDo) {
  TempDir dir;
  WriteFile(dir / "tusk.vol", BuildTestVolume());
  const pid_t pid = StartTusk(dir, {});
  ASSERT_TRUE(WaitForWindow(pid)) << ReadText(dir / "stderr.bin");
  EXPECT_EQ(PressUntilEnded(Display(), pid, GetParam().key), GetParam().status);
  // Ended at once, perhaps before the start-up lines were all out: nothing else.
  const std::string out = ReadText(dir / "stdout.bin");
  EXPECT_EQ(std::string(kStartUpLines).substr(0, out.size()), out);
  EXPECT_EQ(ReadText(dir / "stderr.bin"), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowKeys,
                         ::testing::Values(KeyCase{"Escape", "Escape", 0}, KeyCase{"CtrlQ", "ctrl+q", 0},
                                           KeyCase{"CtrlC", "ctrl+c", 130}),
                         [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST_F(WindowKeys, EscapeInFullScreenLeavesFullScreenBeforeItCloses) {
  TempDir dir;
  WriteFile(dir / "tusk.vol", BuildTestVolume());
  const pid_t pid = StartTusk(dir, {"--fullscreen"});
  ASSERT_TRUE(WaitForWindow(pid)) << ReadText(dir / "stderr.bin");
  // A press may be lost, never doubled: the first Escape that arrives leaves full
  // screen, so it takes two presses at least to close the window.
  int presses = 0;
  int status = kRunning;
  while (status == kRunning && presses < 40) {
    PressKey("Escape");
    ++presses;
    status = ExitWithin(pid, 1000ms);
  }
  EXPECT_EQ(status, 0);
  EXPECT_GE(presses, 2);
}

}  // namespace
}  // namespace tusk::testing
