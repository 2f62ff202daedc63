#pragma once
// The tusk program in a window of a virtual X server, as the window tests run it: in a
// directory of its own, its standard output and error kept in stdout.bin and
// stderr.bin there, the window found, closed and sent keys as a user would.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tusk::testing {

// Starts `tusk --display=window ARGS` in `dir` on X display `display`, with a silent
// audio device; returns its pid.
pid_t StartTuskInWindow(const TempDir& dir, const std::string& display, const std::vector<std::string>& args);

// The x11_window helper on the program's window: "find" or "close".
bool WindowHelper(const std::string& display, const std::string& verb);
// What the helper prints for "size" or "pointer" (without the line end); "" when the
// window is not there.
std::string WindowHelperSays(const std::string& display, const std::string& verb);

// Focuses the program's window and presses `key` there (xdotool's names: "F12",
// "ctrl+q"); a press may be lost while the window is not yet focused.
void PressKey(const std::string& display, const std::string& key);
// Waits for the window of process `pid` to appear: true once it has, false when the
// process ended first. However slow the machine, it does one or the other.
bool WaitForWindow(const std::string& display, pid_t pid);

// Waits for the child to end (a show ends by itself); returns its exit status, or
// 128 + the signal that ended it.
int WaitForExit(pid_t pid);
// Ends the child at once and reaps it.
void EndNow(pid_t pid);

// Whether the child has ended, without reaping it.
bool HasEnded(pid_t pid);

std::string ReadText(const std::filesystem::path& path);

}  // namespace tusk::testing
