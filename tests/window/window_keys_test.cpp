// The window's own controls: Escape leaves full screen or closes the window, Ctrl+Q
// closes it, Ctrl+C interrupts, F11 makes it full screen also where no window manager
// would; and its mouse pointer, hidden while the show plays. Nothing the show does
// changes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Presses `key` until the helper's `verb` says `wanted` (a press may be lost while the
// window is not yet focused, never doubled); false when it never does.
bool PressUntil(const std::string& display, const std::string& key, const std::string& verb,
                const std::function<bool(const std::string&)>& wanted) {
  for (int press = 0; press < 40; ++press) {
    PressKey(display, key);
    for (int look = 0; look < 50; ++look) {
      if (wanted(WindowHelperSays(display, verb))) return true;
      std::this_thread::sleep_for(20ms);
    }
  }
  return false;
}

TEST_F(WindowKeys, F11WithoutAWindowManagerCoversTheScreenAndGivesItBack) {
  // The virtual X server is bare: nothing there acts on a request for full screen.
  TempDir dir;
  WriteFile(dir / "tusk.vol", BuildTestVolume());
  const pid_t pid = StartTusk(dir, {});
  ASSERT_TRUE(WaitForWindow(pid)) << ReadText(dir / "stderr.bin");
  const std::string windowed = WindowHelperSays(Display(), "size");
  ASSERT_EQ(windowed.substr(0, 7), "960x720") << windowed;
  const auto covers_the_screen = [](const std::string& size) { return size.rfind("1024x768+0+0 ", 0) == 0; };
  EXPECT_TRUE(PressUntil(Display(), "F11", "size", covers_the_screen));
  // And back where it was, by F11 again or by Escape.
  for (const char* key : {"F11", "Escape"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(PressUntil(Display(), key, "size", [&](const std::string& size) { return size == windowed; }));
    if (std::string(key) == "F11") {
      EXPECT_TRUE(PressUntil(Display(), "F11", "size", covers_the_screen));
    }
  }
  EndNow(pid);
  EXPECT_EQ(ReadText(dir / "stderr.bin"), "");
}

class WindowPointer : public WindowProgramTest {};

TEST_F(WindowPointer, HiddenWhileTheShowPlaysShownWhileTheMouseMoves) {
  TempDir dir;
  WriteFile(dir / "tusk.vol", BuildTestVolume());
  const pid_t pid = StartTusk(dir, {});
  ASSERT_TRUE(WaitForWindow(pid)) << ReadText(dir / "stderr.bin");
  const auto move = [&](int x, int y) {
    const std::string command = "DISPLAY=" + Display() + " xdotool search --name '^tusk$' mousemove --window %1 " +
                                std::to_string(x) + " " + std::to_string(y) + " >/dev/null 2>&1";
    const int moved = std::system(command.c_str());
    (void)moved;
  };
  const auto says = [&] { return WindowHelperSays(Display(), "pointer"); };
  // The pointer held at one place over the picture until the helper says `wanted`
  // (a move to where it stands is no motion).
  const auto rest_until = [&](const std::string& wanted) {
    while (!HasEnded(pid)) {
      move(400, 300);
      if (says() == wanted) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  // Over the picture, the pointer rests: hidden (however long the machine takes).
  ASSERT_TRUE(rest_until("hidden"));
  // The mouse moves: shown (a move may come before the window takes it: move again).
  bool shown = false;
  for (int step = 0; step < 40 && !shown; ++step) {
    move(100 + step * 10, 200);
    for (int look = 0; look < 20 && !shown; ++look) {
      shown = says() == "shown";
      if (!shown) std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_TRUE(shown);
  // It rests again: hidden again.
  EXPECT_TRUE(rest_until("hidden"));
  EndNow(pid);
  EXPECT_EQ(ReadText(dir / "stderr.bin"), "");
}

}  // namespace
}  // namespace tusk::testing
