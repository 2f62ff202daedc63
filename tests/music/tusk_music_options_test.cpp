// The built tusk program with --music, --mute and without a soundtrack.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "music/soundtrack_search.h"
#include "music_fixtures.h"
#include "support/test_support.h"

namespace {

using Result = tusk::testing::RunResult;
using tusk::testing::TuskBinary;

Result RunProgram(const tusk::testing::TempDir& dir, const std::string& program, const std::string& args) {
  return tusk::testing::RunCommandIn(dir, "'" + program + "' " + args);
}

constexpr char kStartUp[] = "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .";

TEST(TuskMusic, AFileThatIsNotAPlayableModuleIsRefusedBeforeAnythingHappens) {
  tusk::testing::TempDir dir;
  tusk::testing::WriteFile(dir / "tusk.vol", tusk::testing::BuildTestVolume());
  tusk::testing::WriteFile(dir / "notes.txt", std::vector<uint8_t>(3000, 'x'));
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* args;
    const char* err;
  };
  const Case cases[] = {
      {"--music missing.xm", "tusk: cannot read 'missing.xm': No such file or directory\n"},
      {"--music=notes.txt", "tusk: cannot play 'notes.txt': not a module libopenmpt can play\n"},
      {"--music folder --display=window", "tusk: cannot read 'folder': Is a directory\n"},
      {"--music=", "tusk: --music needs a file\nTry 'tusk --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const Result r = RunProgram(dir, TuskBinary(), c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

TEST(TuskMusic, AnyModuleCanBeTheSoundtrackAndMutingKeepsTheShow) {
  tusk::testing::TempDir dir;
  tusk::testing::WriteFile(dir / "tusk.vol", tusk::testing::BuildTestVolume());
  tusk::testing::WriteFile(dir / "loop.xm", tusk::testing::ShortModule());
  for (const char* args : {"--display=headless --music loop.xm", "--display=headless --music loop.xm --mute",
                           "--display=headless --mute"}) {
    const Result r = RunProgram(dir, TuskBinary(), args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_EQ(r.out, kStartUp) << args;
    EXPECT_EQ(r.err, "") << args;
  }
}

TEST(TuskMusic, NoPlayerNeedsNoSoundtrackAndTakesNone) {
  tusk::testing::TempDir dir;
  const Result r = RunProgram(dir, TuskBinary(), "--display=headless --no-player");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Tonbox is not present!");
  // Music asked for where no player plays it is refused, not ignored.
  const Result both = RunProgram(dir, TuskBinary(), "--display=headless --no-player --music missing.xm");
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.out, "");
  EXPECT_NE(both.err.find("leave out --music"), std::string::npos) << both.err;
}

TEST(TuskMusic, WithoutASoundtrackThePlayerIsNotPresent) {
  // A copy of the program alone in a directory: no tusk.xm in the data directory nor
  // beside the program.
  tusk::testing::TempDir dir;
  const std::filesystem::path program = dir / "tusk";
  std::filesystem::copy_file(TuskBinary(), program);
  for (const std::string& path : tusk::music::SoundtrackSearchPaths("")) {
    if (path.find('/') == 0 && std::filesystem::exists(path)) GTEST_SKIP() << "a soundtrack is installed at " << path;
  }
  tusk::testing::WriteFile(dir / "tusk.vol", tusk::testing::BuildTestVolume());
  const Result r = RunProgram(dir, program.string(), "--display=headless");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Tonbox is not present!");
  EXPECT_EQ(r.err, "tusk: no soundtrack (tusk.xm) found; the music player is not present\n");

  // With the soundtrack in the data directory the player is there again.
  std::filesystem::create_directory(dir / "data");
  tusk::testing::WriteFile(dir / "data" / "tusk.vol", tusk::testing::BuildTestVolume());
  std::filesystem::copy_file(tusk::testing::DefaultSoundtrackPath(), dir / "data" / "tusk.xm");
  const Result found = RunProgram(dir, program.string(), "--display=headless --data data");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, kStartUp);
  // And a broken default soundtrack is refused like a broken --music file.
  tusk::testing::WriteFile(dir / "tusk.xm", std::vector<uint8_t>(100, 0));
  const Result broken = RunProgram(dir, program.string(), "--display=headless");
  EXPECT_EQ(broken.status, 2);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err, "tusk: cannot play 'tusk.xm': not a module libopenmpt can play\n");
}

}  // namespace
