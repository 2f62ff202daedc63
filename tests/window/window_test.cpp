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

#include "support/test_environment.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts tusk in a window; returns its pid.
pid_t StartTusk(const tusk::testing::TempDir& dir, const std::string& display) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (std::freopen("stdout.bin", "w", stdout) == nullptr) ::_exit(126);
    if (std::freopen("stderr.bin", "w", stderr) == nullptr) ::_exit(126);
    const std::string binary = Env("TUSK_BINARY");
    ::execl(binary.c_str(), binary.c_str(), "--display=window", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

bool Helper(const std::string& display, const std::string& verb) {
  const std::string command = "DISPLAY=" + display + " '" + std::string(TUSK_X11_HELPER) + "' " + verb + " tusk";
  return std::system(command.c_str()) == 0;
}

// Waits up to `limit` for the child to end; returns its exit status or -1.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

class WindowTest : public ::testing::TestWithParam<bool> {};

TEST_P(WindowTest, EndsAtOnceAndCleanlyWhenClosedOrInterrupted) {
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
#ifdef TUSK_SANITIZED_BUILD
  GTEST_SKIP() << "the window's system libraries keep blocks the leak checker reports; run in the normal build";
#endif
  const bool interrupt = GetParam();
  tusk::testing::VirtualServer server;
  ASSERT_FALSE(server.Display().empty()) << "the virtual X server did not start";
  tusk::testing::TempDir dir;
  tusk::testing::WriteFile(dir / "tusk.vol", tusk::testing::BuildTestVolume());
  const pid_t tusk = StartTusk(dir, server.Display());
  bool shown = false;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!shown && std::chrono::steady_clock::now() < give_up) {
    shown = Helper(server.Display(), "find");
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  if (!shown) {
    WaitFor(tusk, 0ms);
    const auto err = tusk::testing::ReadFile(dir / "stderr.bin");
    FAIL() << "no window appeared: " << std::string(err.begin(), err.end());
  }
  std::this_thread::sleep_for(1500ms);  // into the show
  if (interrupt) {
    ::kill(tusk, SIGINT);
  } else {
    ASSERT_TRUE(Helper(server.Display(), "close"));
  }
  const int status = WaitFor(tusk, 5000ms);
  EXPECT_EQ(status, interrupt ? 130 : 0);
  const auto out = tusk::testing::ReadFile(dir / "stdout.bin");
  EXPECT_EQ(std::string(out.begin(), out.end()), "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .");
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("CtrlC") : std::string("CloseButton");
                         });

}  // namespace
