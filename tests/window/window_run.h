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
// Waits up to `limit` for the window to appear (and no longer than process `pid`, if
// given, lives).
bool WaitForWindow(const std::string& display, std::chrono::milliseconds limit, pid_t pid = -1);

// Waits up to `limit` for the child to end; returns its exit status (128 + the signal
// that ended it), or -1 after killing it when it did not end in time.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit);

std::string ReadText(const std::filesystem::path& path);

}  // namespace tusk::testing
