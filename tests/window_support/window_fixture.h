#pragma once
// The fixture of every test that runs the tusk program in a window: a virtual X server
// (Xvfb) for the test suite, the program started in it, its window found, closed and
// sent keys (xdotool) as a user would. A test is skipped, saying why, where windows
// cannot be tested: without Xvfb or xdotool, and in the sanitizer build, where the
// window's system libraries keep blocks the leak checker reports.
//
//   class MyTest : public WindowProgramTest {};                  TEST_F(MyTest, ...)
//   class MyCases : public WindowProgramTestWithParam<Case> {};  TEST_P(MyCases, ...)

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_environment.h"
#include "support/test_support.h"
#include "window_support/window_run.h"

namespace tusk::testing {

// Why the window tests cannot run here; empty when they can.
std::string WhyNoWindowTests();

template <typename Base>
class WithVirtualServer : public Base {
 public:
  static void SetUpTestSuite() {
    if (WhyNoWindowTests().empty()) server_ = std::make_unique<VirtualServer>();
  }
  static void TearDownTestSuite() { server_.reset(); }

 protected:
  void SetUp() override {
    const std::string why = WhyNoWindowTests();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(server_ != nullptr && !server_->Display().empty()) << "the virtual X server did not start";
  }

  const std::string& Display() const { return server_->Display(); }
  // `tusk --display=window ARGS` in `dir` (window_run.h).
  pid_t StartTusk(const TempDir& dir, const std::vector<std::string>& args) {
    return StartTuskInWindow(dir, Display(), args);
  }
  bool WaitForWindow(pid_t pid) { return testing::WaitForWindow(Display(), pid); }
  bool CloseWindow() { return WindowHelper(Display(), "close"); }
  // Focuses the program's window and presses `key` there (xdotool's key names); a press
  // may be lost while the window is not yet focused.
  void PressKey(const std::string& key) { testing::PressKey(Display(), key); }

 private:
  inline static std::unique_ptr<VirtualServer> server_;
};

using WindowProgramTest = WithVirtualServer<::testing::Test>;
template <typename T>
using WindowProgramTestWithParam = WithVirtualServer<::testing::TestWithParam<T>>;

}  // namespace tusk::testing
