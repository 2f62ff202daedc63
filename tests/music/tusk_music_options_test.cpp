// The built tusk program with --music, --mute and without a soundtrack.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "music_fixtures.h"
#include "platform/os/data_files.h"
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
  // A named pipe nobody writes to would hold the program for good; a file past the
  // largest module would have it read gigabytes (sparse: it takes no room here).
  ASSERT_EQ(::mkfifo((dir / "pipe.xm").c_str(), 0644), 0);
  tusk::testing::WriteFile(dir / "huge.xm", {});
  std::filesystem::resize_file(dir / "huge.xm", uint64_t{20} << 30);
  struct Case {
    const char* args;
    const char* err;
  };
  const Case cases[] = {
      {"--music missing.xm", "tusk: cannot read 'missing.xm': No such file or directory\n"},
      {"--music=notes.txt", "tusk: cannot play 'notes.txt': not a module libopenmpt can play\n"},
      {"--music folder --display=window", "tusk: cannot read 'folder': Is a directory\n"},
      {"--music pipe.xm", "tusk: cannot read 'pipe.xm': not a regular file\n"},
      {"--music /dev/zero", "tusk: cannot read '/dev/zero': not a regular file\n"},
      {"--music huge.xm",
       "tusk: cannot play 'huge.xm': it is 21474836480 bytes; a module is read up to 268435456 bytes\n"},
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

// A module that plays but is not sound (cut short, or one libopenmpt warns about as
// it loads) plays all the same, with one note that says so; a sound one says nothing.
TEST(TuskMusic, AModuleThatIsNotSoundPlaysWithOneNote) {
  tusk::testing::TempDir dir;
  tusk::testing::WriteFile(dir / "tusk.vol", tusk::testing::BuildTestVolume());
  const std::vector<uint8_t>& odd = tusk::testing::ModuleWithAnUnsupportedSample();
  std::vector<uint8_t> both(odd.begin(), odd.end() - 1000);
  // The default soundtrack cut to its first 20000 bytes.
  const std::vector<uint8_t> full = tusk::testing::ReadFile(tusk::testing::DefaultSoundtrackPath());
  ASSERT_GT(full.size(), 20000u);
  tusk::testing::WriteFile(dir / "cut.xm", std::vector<uint8_t>(full.begin(), full.begin() + 20000));
  tusk::testing::WriteFile(dir / "odd.xm", odd);
  tusk::testing::WriteFile(dir / "both.xm", both);
  tusk::testing::WriteFile(dir / "loop.xm", tusk::testing::ShortModule());
  const std::string warning = tusk::testing::kUnsupportedSampleWarning;
  struct Case {
    const char* args;
    std::string err;
  };
  const Case cases[] = {
      {"--music cut.xm",
       "tusk: cut.xm: the file ends after 20000 bytes, inside its patterns; what is missing plays "
       "silent\n"},
      {"--music odd.xm", "tusk: odd.xm: " + warning + "\n"},
      {"--music both.xm", "tusk: both.xm: the file ends after " + std::to_string(both.size()) +
                              " bytes, inside its samples; what is missing plays silent (and 1 more)\n"},
      {"--music loop.xm", ""},
      {"--music cut.xm --record clip.mkv --from 1 --to 1.1 --size 64x48",
       "tusk: cut.xm: the file ends after 20000 "
       "bytes, inside its patterns; what is missing "
       "plays silent\n"},
  };
  for (const Case& c : cases) {
    const Result r = RunProgram(dir, TuskBinary(), std::string("--display=headless --mute ") + c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, kStartUp) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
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
  for (const std::string& path : tusk::platform::DataSearchPaths("", "tusk.xm")) {
    if (path.find('/') == 0 && std::filesystem::exists(path)) GTEST_SKIP() << "a soundtrack is installed at " << path;
  }
  tusk::testing::WriteFile(dir / "tusk.vol", tusk::testing::BuildTestVolume());
  const Result r = RunProgram(dir, program.string(), "--display=headless");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Tonbox is not present!");
  // Where it was looked for, as the volume's note says it: the current folder, the
  // program's, its data folder and the installed one.
  const std::string looked = "tusk: no soundtrack (tusk.xm) in the current folder, " + dir.Path().string() + ", " +
                             (dir.Path().parent_path() / "share" / "tusk").string() + " and ";
  const std::string then = "; the music player is not present (--music FILE plays one)\n";
  EXPECT_EQ(r.err.rfind(looked, 0), 0u) << r.err;
  ASSERT_GE(r.err.size(), then.size());
  EXPECT_EQ(r.err.substr(r.err.size() - then.size()), then) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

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
