#pragma once
// Runs the programs the build makes (tusk-vol, make-volume) as a user would, with
// their output captured.
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace tusk::testing {

using ToolResult = RunResult;

// The build directory, to join names to.
inline std::filesystem::path BuildPath() { return BuildDir(); }

inline ToolResult RunProgram(const std::filesystem::path& program, const std::string& args, const TempDir& dir) {
  return RunCommandIn(dir, "'" + program.string() + "' " + args);
}

inline ToolResult RunTuskVol(const std::string& args, const TempDir& dir) {
  return RunProgram(BuildPath() / "tusk-vol", args, dir);
}

}  // namespace tusk::testing
