// Runs the built tusk program as a user would, headless, in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "support/test_support.h"

namespace {

using Result = tusk::testing::RunResult;

// Runs `tusk ARGS` in `dir` with standard output and error captured.
Result RunTusk(const tusk::testing::TempDir& dir, const std::string& args, const std::string& env = "") {
  return tusk::testing::RunCommandIn(dir, env + " '" + tusk::testing::TuskBinary() + "' " + args);
}

// Runs `PROGRAM ARGS` from the folder `cwd` inside `dir`.
Result RunProgram(const tusk::testing::TempDir& dir, const std::string& cwd, const std::string& program,
                  const std::string& args) {
  return tusk::testing::RunCommandIn(dir, "cd '" + cwd + "' && '" + program + "' " + args);
}

constexpr char kStartUp[] = "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .";

TEST(TuskProgram, NoPlayerPrintsTheAbsentMessageAlone) {
  tusk::testing::TempDir dir;
  const Result r = RunTusk(dir, "--display=headless --no-player");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Tonbox is not present!");
}

TEST(TuskProgram, MissingVolumePrintsTheOpenFailureAndSaysWhereItLooked) {
  if (tusk::testing::InstalledDataHas("tusk.vol")) GTEST_SKIP() << "an installed tusk.vol would be found";
  tusk::testing::TempDir dir;
  const std::string lone = tusk::testing::LoneTusk(dir);
  const Result r = RunProgram(dir, ".", lone, "--display=headless");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kStartUp) + "Can't find Tusk.Vol ...\r\n\r\nRestart your fucking computer ...\r\n");
  const std::string looked = "tusk: no tusk.vol in the current folder, " + (dir / "bin").string() + ", " +
                             (dir / "share" / "tusk").string() + " and ";
  EXPECT_EQ(r.err.rfind("tusk: cannot open tusk.vol: No such file or directory\n" + looked, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("; --data DIR reads it from DIR\n"), std::string::npos) << r.err;
}

TEST(TuskProgram, TheVolumeIsFoundBesideTheProgramOrInItsDataFolder) {
  // Where a build keeps it (beside the program), and where an install does (../share/tusk).
  for (const char* place : {"bin", "share/tusk"}) {
    tusk::testing::TempDir dir;
    const std::string lone = tusk::testing::LoneTusk(dir);
    std::filesystem::create_directories(dir / place);
    tusk::testing::WriteFile(dir / place / "tusk.vol", tusk::testing::BuildTestVolume());
    std::filesystem::create_directory(dir / "elsewhere");
    const Result r = RunProgram(dir, "elsewhere", lone, "--display=headless --no-player");
    EXPECT_EQ(r.status, 0) << place;
    // The current folder first: one there is the one played, whatever it holds.
    tusk::testing::WriteFile(dir / "elsewhere" / "tusk.vol", {1, 2, 3});
    const Result here = RunProgram(dir, "elsewhere", lone, "--display=headless");
    EXPECT_NE(here.err.find("tusk.vol: 3 bytes"), std::string::npos) << here.err;
  }
}

TEST(TuskProgram, AReadOnlyVolumePlaysToTheEnd) {
  tusk::testing::TempDir dir;
  tusk::testing::WriteFile(dir / "tusk.vol", tusk::testing::BuildTestVolume());
  ASSERT_EQ(::chmod((dir / "tusk.vol").c_str(), 0444), 0);
  const Result r = RunTusk(dir, "--display=headless");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUp);
}

TEST(TuskProgram, DataOptionFindsTheVolumeElsewhere) {
  tusk::testing::TempDir dir;
  std::filesystem::create_directory(dir / "data");
  tusk::testing::WriteFile(dir / "data" / "tusk.vol", tusk::testing::BuildTestVolume());
  const Result r = RunTusk(dir, "--display=headless --data data");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUp);
}

TEST(TuskProgram, AutoWithoutAWindowSystemSaysItPlaysHeadless) {
  tusk::testing::TempDir dir;
  const Result r = RunTusk(dir, "--no-player", "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tusk: no window system found; playing headless\n");
  EXPECT_EQ(r.out, "Tonbox is not present!");
}

// The last line of a text (the libraries a window system is looked for with may say
// things of their own before it).
std::string LastLine(const std::string& text) {
  const size_t end = text.empty() ? 0 : text.size() - 1;
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return start == std::string::npos || end == 0 ? text : text.substr(start + 1);
}

// A window asked for where none can be shown is refused, never played unseen; one that
// cannot be reached in auto mode gives way to headless play, which says why.
TEST(TuskProgram, AWindowNobodyCouldSeeIsNotOpened) {
  tusk::testing::TempDir dir;
  tusk::testing::WriteFile(dir / "tusk.vol", tusk::testing::BuildTestVolume());
  const Result window = RunTusk(dir, "--display=window --mute", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.out, "");
  EXPECT_EQ(LastLine(window.err), "tusk: cannot open a window: no window system could be reached\n");
  const Result unreachable = RunTusk(dir, "--mute", "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4093");
  EXPECT_EQ(unreachable.status, 0);
  EXPECT_EQ(unreachable.out, kStartUp);
  EXPECT_EQ(LastLine(unreachable.err),
            "tusk: cannot open a window: no window system could be reached; playing headless\n");
}

TEST(TuskProgram, AStartAtOrPastTheEndIsRefusedInEveryDisplay) {
  tusk::testing::TempDir dir;
  const std::string data = "--data '" + tusk::testing::BuildDir() + "' ";
  // The end as --scenes lists it: nothing is left to watch from there.
  const Result scenes = RunTusk(dir, data + "--scenes");
  ASSERT_EQ(scenes.status, 0) << scenes.err;
  std::smatch listed;
  ASSERT_TRUE(std::regex_search(scenes.out, listed, std::regex("  ([0-9:.]+)  end\n$"))) << scenes.out;
  const std::string end = listed[1];
  ASSERT_EQ(end, "2:52.987");
  struct Case {
    std::string start;
    std::string said;
  };
  const Case cases[] = {{end, "tusk: --start 172.987 s is at or past the end of the show (172.987 s)\n"},
                        {"9:00", "tusk: --start 539.991 s is at or past the end of the show (172.987 s)\n"}};
  for (const Case& c : cases) {
    for (const char* display : {"headless", "terminal", "window", "auto"}) {
      SCOPED_TRACE(c.start + " in " + display);
      const Result r = RunTusk(dir, data + "--start " + c.start + " --display=" + display, "env -u DISPLAY");
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "") << "refused before anything is shown";
      EXPECT_EQ(r.err, c.said);
    }
  }
  // A moment before the end there is still a picture to watch.
  const Result last = RunTusk(dir, data + "--start 2:52.9 --display=headless --mute");
  EXPECT_EQ(last.status, 0) << last.err;
}

TEST(TuskProgram, BadCommandLinesAreRefused) {
  tusk::testing::TempDir dir;
  for (const char* args : {"--display=tv", "--bogus", "--data"}) {
    const Result r = RunTusk(dir, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_NE(r.err.find("tusk: "), std::string::npos) << args;
  }
  const Result help = RunTusk(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--display"), std::string::npos);
}

}  // namespace
