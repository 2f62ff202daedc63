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
#include "window_run.h"

namespace tusk::testing {
namespace {

using namespace std::chrono_literals;

class WindowTest : public ::testing::TestWithParam<bool> {};

TEST_P(WindowTest, EndsAtOnceAndCleanlyWhenClosedOrInterrupted) {
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
#ifdef TUSK_SANITIZED_BUILD
  GTEST_SKIP() << "the window's system libraries keep blocks the leak checker reports; run in the normal build";
#endif
  const bool interrupt = GetParam();
  VirtualServer server;
  ASSERT_FALSE(server.Display().empty()) << "the virtual X server did not start";
  TempDir dir;
  WriteFile(dir / "tusk.vol", BuildTestVolume());
  const pid_t tusk = StartTuskInWindow(dir, server.Display(), {});
  if (!WaitForWindow(server.Display(), 30s)) {
    WaitForExit(tusk, 0ms);
    FAIL() << "no window appeared: " << ReadText(dir / "stderr.bin");
  }
  std::this_thread::sleep_for(1500ms);  // into the show
  if (interrupt) {
    ::kill(tusk, SIGINT);
  } else {
    ASSERT_TRUE(WindowHelper(server.Display(), "close"));
  }
  const int status = WaitForExit(tusk, 5000ms);
  EXPECT_EQ(status, interrupt ? 130 : 0);
  EXPECT_EQ(ReadText(dir / "stdout.bin"), "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .");
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("CtrlC") : std::string("CloseButton");
                         });

}  // namespace
}  // namespace tusk::testing
