#pragma once
// Runs the programs the build makes (tusk-vol, make-volume) as a user would, with
// their output captured.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace tusk::testing {

struct ToolResult {
  int status = -1;  // exit status; -1 when the program did not exit normally (a crash)
  std::string out;
  std::string err;
};

inline std::filesystem::path BuildDir() {
  const char* dir = std::getenv("TUSK_BUILD_DIR");
  return dir != nullptr ? dir : ".";
}

inline ToolResult RunProgram(const std::filesystem::path& program, const std::string& args, const TempDir& dir) {
  const std::string command = "cd '" + dir.Path().string() + "' && '" + program.string() + "' " + args +
                              " >tool-out.txt 2>tool-err.txt";
  const int raw = std::system(command.c_str());
  ToolResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto out = ReadFile(dir / "tool-out.txt");
  const auto err = ReadFile(dir / "tool-err.txt");
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  std::filesystem::remove(dir / "tool-out.txt");
  std::filesystem::remove(dir / "tool-err.txt");
  return r;
}

inline ToolResult RunTuskVol(const std::string& args, const TempDir& dir) {
  return RunProgram(BuildDir() / "tusk-vol", args, dir);
}

}  // namespace tusk::testing
