// No exception ever ends tusk: whatever its command line, it ends by itself, with one
// of the statuses its help lists and, when something went wrong, its own words for it
// on standard error (never the C++ runtime's "terminate called ...").
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

TEST(NoUncaughtException, HostileCommandLinesEndWithTheProgramsOwnWords) {
  const std::string data = testing::BuildDir();
  const std::string long_name(5000, 'n');
  const std::vector<std::vector<std::string>> lines = {
      {"--start", "99999999999999999999"},
      {"--start", "1:99999999999999999999"},
      {"--screenshot", "1e999", "a.png"},
      {"--screenshot", "-0", "a.png"},
      {"--size", "99999999999x2", "--record", "a.mp4"},
      {"--size", "x", "--record", "a.mp4"},
      {"--record", "\xff\xfe.mkv", "--size", "16x16", "--from", "172", "--data", data},
      {"--record", "a.mkv", "--size", "16x16", "--from", "0", "--to", "0.000001", "--data", data},
      {"--data", long_name},
      {"--music", long_name},
      {"--data", data, "--screenshot", "1", long_name + ".png"},
      {"--data", data, "--frames", long_name + "/" + long_name},
      {"--data", data, "--screenshot", "1", "/dev/full"},
      {"--data", data, "--screenshot", "0", "a.png", "--screenshot", "0", "a.png"},
      {"--music", "/dev/zero"},
      {"--music", "/proc/self/status", "--display=headless"},
      {"--data", "/dev/null", "--display=headless"},
      {"--data", "/proc", "--display=headless"},
      {"--display=window", "--data", data},
      {"--display=terminal", "--data", data},
      {"--colors", "24bit", "--display=headless", "--data", data},
      {"--", "--help"},
      {"-"},
      {"--=x"},
      {"---"},
      {"-h", "-h", "--version"},
      {"--scenes", "--data", "/nonexistent"},
      {"--scenes", "--no-player"},
      {std::string("--data=") + std::string(1, '\x01')},
  };
  const std::set<int> statuses = {0, 1, 2, 3, 4, 5, 6};
  for (const std::vector<std::string>& args : lines) {
    std::string shown;
    for (const std::string& arg : args) shown += "[" + arg.substr(0, 40) + "]";
    SCOPED_TRACE(shown);
    testing::TempDir dir;
    RunOptions options;
    // Never a window: what plays, plays unseen. (The runtime folder a session has, so
    // that the window system's libraries looking for one have nothing to say.)
    options.prefix = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + dir.Path().string()};
    const RunResult r = RunTusk(dir, args, options);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(statuses.count(r.status), 1u) << Describe(r);
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    for (const std::string& line : Lines(r.err)) {
      EXPECT_TRUE(line.rfind("tusk: ", 0) == 0 || line == "Try 'tusk --help' for more information.") << line;
    }
  }
}

}  // namespace
}  // namespace tusk::hardening
