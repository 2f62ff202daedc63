// Outputs are checked before the work, never found wanting after it: whatever can be
// known before the show (an output that would replace a file the show reads, or
// another output, however either is spelled; a folder that is not there; a time past
// the end; an empty value) is refused at once as a bad command line (status 2), in one
// line, with nothing played and nothing written. And a run that fails leaves no trace
// of what it began to make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "machine/frame_clock.h"
#include "platform/os/posix_files.h"
#include "show/unseen_show.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

namespace fs = std::filesystem;

// Everything in a folder and below (but the capture files): what each path is, and
// what it holds or names.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    if (name == ".stdout" || name == ".stderr") continue;
    if (entry.is_symlink()) {
      contents[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "folder";
    } else {
      const std::vector<uint8_t> bytes = testing::ReadFile(entry.path());
      struct stat info {};
      ::stat(entry.path().c_str(), &info);
      contents[name] = "file of " + std::to_string(bytes.size()) + " bytes, inode " + std::to_string(info.st_ino) +
                       ", " + std::to_string(std::hash<std::string>()(std::string(bytes.begin(), bytes.end())));
    }
  }
  return contents;
}

// The default data copied into `dir`: its volume and soundtrack.
void CopyData(const fs::path& dir) {
  fs::copy_file(fs::path(testing::BuildDir()) / "tusk.vol", dir / "tusk.vol");
  fs::copy_file(fs::path(testing::BuildDir()) / "tusk.xm", dir / "tusk.xm");
}

// The end of the default show, as the program says it: "172.987 s".
std::string ShowEnd() {
  platform::PosixFiles files;
  const app::ShowTimeline timeline = app::MeasureTimeline({files, testing::BuildDir() + "/tusk.vol", true});
  char text[48];
  std::snprintf(text, sizeof text, "%.3f s", machine::RetraceSeconds(timeline.last + 1));
  return text;
}

struct RefusedCase {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;
  std::vector<std::string> args;  // "DATA": the build's data folder
  std::string said;               // the one line said, without "tusk: "
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedBeforeTheShow : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBeforeTheShow, InOneLineWithNothingPlayedOrWritten) {
  const RefusedCase& c = GetParam();
  testing::TempDir dir;
  if (c.prepare) c.prepare(dir.Path());
  const auto before = Contents(dir.Path());
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(arg == "DATA" ? testing::BuildDir() : arg);
  const RunResult r = RunTusk(dir, args);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 2);
  std::string said = c.said;
  const size_t end = said.find("END");
  if (end != std::string::npos) said.replace(end, 3, ShowEnd());
  EXPECT_EQ(r.err, "tusk: " + said + "\n");
  EXPECT_EQ(r.out, "") << "nothing is played";
  EXPECT_EQ(Contents(dir.Path()), before) << "nothing is written, made or taken away";
}

void Data(const fs::path& dir) { CopyData(dir); }

const RefusedCase kRefused[] = {
    // What the show reads is never replaced, --force or not, however it is named.
    {"TheVolumeAsAScreenshot",
     Data,
     {"--data", ".", "--screenshot", "10", "tusk.vol", "--force"},
     "the screenshot 'tusk.vol' would replace the data volume './tusk.vol'; what the show reads is never replaced"},
    {"TheVolumeWithoutForce",
     Data,
     {"--data", ".", "--screenshot", "10", "tusk.vol"},
     "the screenshot 'tusk.vol' would replace the data volume './tusk.vol'; what the show reads is never replaced"},
    {"TheVolumeSpelledAnotherWay",
     [](const fs::path& d) {
       CopyData(d);
       fs::create_directory(d / "sub");
     },
     {"--data", ".", "--screenshot", "10", "sub/../tusk.vol", "--force"},
     "the screenshot 'sub/../tusk.vol' would replace the data volume './tusk.vol'; what the show reads is never "
     "replaced"},
    {"TheVolumeByAHardLink",
     [](const fs::path& d) {
       CopyData(d);
       fs::create_hard_link(d / "tusk.vol", d / "shot.png");
     },
     {"--data", ".", "--screenshot", "10", "shot.png", "--force"},
     "the screenshot 'shot.png' would replace the data volume './tusk.vol'; what the show reads is never replaced"},
    {"TheVolumeThroughASymbolicLink",
     [](const fs::path& d) {
       CopyData(d);
       fs::create_symlink("tusk.vol", d / "shot.png");
     },
     {"--data", ".", "--screenshot", "10", "shot.png", "--force"},
     "the screenshot 'shot.png' would replace the data volume './tusk.vol'; what the show reads is never replaced"},
    {"TheMusicAsTheRecording",
     [](const fs::path& d) { fs::copy_file(fs::path(testing::BuildDir()) / "tusk.xm", d / "song.mkv"); },
     {"--data", "DATA", "--music", "song.mkv", "--record", "song.mkv", "--force"},
     "the recording 'song.mkv' would replace the soundtrack 'song.mkv'; what the show reads is never replaced"},
    {"TheSoundtrackFoundInTheDataFolder",
     Data,
     {"--data", ".", "--screenshot", "1", "./tusk.xm", "--force"},
     "the screenshot './tusk.xm' would replace the soundtrack './tusk.xm'; what the show reads is never replaced"},
    {"AFrameThatIsAHardLinkOfTheVolume",
     [](const fs::path& d) {
       CopyData(d);
       fs::create_directory(d / "frames");
       fs::create_hard_link(d / "tusk.vol", d / "frames" / "000071.png");
     },
     {"--data", ".", "--frames", "frames", "--from", "1", "--to", "1.05", "--force"},
     "the frame 'frames/000071.png' would replace the data volume './tusk.vol'; what the show reads is never "
     "replaced"},
    // An output into a folder that is not there, or is not a folder.
    {"AScreenshotIntoAMissingFolder",
     nullptr,
     {"--data", "DATA", "--screenshot", "1", "nope/a.png"},
     "cannot write 'nope/a.png': there is no folder 'nope/'"},
    {"ARecordingIntoAMissingFolder",
     nullptr,
     {"--data", "DATA", "--record", "nope/a.mkv", "--size", "64x48"},
     "cannot write 'nope/a.mkv': there is no folder 'nope/'"},
    {"FramesIntoAMissingFolder",
     nullptr,
     {"--data", "DATA", "--frames", "nope/frames"},
     "cannot write 'nope/frames': there is no folder 'nope/'"},
    {"AScreenshotThroughALinkIntoAMissingFolder",
     [](const fs::path& d) { fs::create_symlink("nope/a.png", d / "shot.png"); },
     {"--data", "DATA", "--screenshot", "1", "shot.png", "--force"},
     "cannot write 'shot.png': there is no folder 'nope/'"},
    {"AScreenshotUnderAFile",
     [](const fs::path& d) { testing::WriteFile(d / "file.txt", {'x'}); },
     {"--data", "DATA", "--screenshot", "1", "file.txt/a.png"},
     "cannot write 'file.txt/a.png': 'file.txt/' is not a folder"},
    {"FramesIntoAFile",
     [](const fs::path& d) { testing::WriteFile(d / "file.txt", {'x'}); },
     {"--data", "DATA", "--frames", "file.txt"},
     "cannot write frames in 'file.txt': it is not a folder"},
    // A name longer than the file system takes (255 bytes).
    {"AScreenshotWithANameTooLong",
     nullptr,
     {"--data", "DATA", "--screenshot", "1", std::string(252, 's') + ".png"},
     "cannot write '" + std::string(252, 's') + ".png': File name too long (a name in '.' is at most 255 bytes)"},
    {"FramesWithANameTooLong",
     nullptr,
     {"--data", "DATA", "--frames", std::string(256, 'f')},
     "cannot write '" + std::string(256, 'f') + "': File name too long (a name in '.' is at most 255 bytes)"},
    // Times past the end of the show.
    {"AScreenshotPastTheEnd",
     nullptr,
     {"--data", "DATA", "--screenshot", "10", "ok.png", "--screenshot", "9:00", "late.png"},
     "--screenshot 540.000 s is at or past the end of the show (END)"},
    {"ARecordingFromPastTheEnd",
     nullptr,
     {"--data", "DATA", "--record", "a.mkv", "--from", "9:00", "--size", "64x48"},
     "--from 540.000 s is at or past the end of the show (END)"},
    {"FramesFromPastTheEnd",
     nullptr,
     {"--data", "DATA", "--frames", "frames", "--from", "999"},
     "--from 999.000 s is at or past the end of the show (END)"},
    // Two outputs that are one file.
    {"AScreenshotThatIsTheRecording",
     nullptr,
     {"--data", "DATA", "--screenshot", "1", "a.mkv", "--record", "./a.mkv", "--size", "64x48"},
     "the recording './a.mkv' is the same file as the screenshot 'a.mkv'; each output needs a file of its own"},
    {"TwoScreenshotsSpelledDifferently",
     nullptr,
     {"--data", "DATA", "--screenshot", "1", "a.png", "--screenshot", "2", "./a.png"},
     "the screenshot './a.png' is the same file as the screenshot 'a.png'; each output needs a file of its own"},
    {"TwoScreenshotsOneThroughALink",
     [](const fs::path& d) { fs::create_symlink("a.png", d / "b.png"); },
     {"--data", "DATA", "--screenshot", "1", "a.png", "--screenshot", "2", "b.png", "--force"},
     "the screenshot 'b.png' is the same file as the screenshot 'a.png'; each output needs a file of its own"},
    {"AScreenshotOnAFrame",
     nullptr,
     {"--data", "DATA", "--frames", "frames", "--from", "1", "--to", "2", "--screenshot", "1", "./frames/000070.png"},
     "the screenshot './frames/000070.png' is the same file as a frame of --frames 'frames'; each output needs a file "
     "of its own"},
    {"AScreenshotOnAFrameOfAnExistingFolder",
     [](const fs::path& d) { fs::create_directory(d / "frames"); },
     {"--data", "DATA", "--frames", "frames/", "--from", "1", "--to", "2", "--screenshot", "1", "frames/000100.png"},
     "the screenshot 'frames/000100.png' is the same file as a frame of --frames 'frames/'; each output needs a file "
     "of its own"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, RefusedBeforeTheShow, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& param) {
                           return std::string(param.param.name);
                         });

// Nor is the program itself ever replaced by a picture (here a copy of it, run as
// itself).
TEST(CheckedFirst, TheProgramItselfIsNeverReplaced) {
  testing::TempDir dir;
  RunOptions options;
  options.program = testing::LoneTusk(dir);
  const std::vector<uint8_t> program = testing::ReadFile(options.program);
  const RunResult r =
      RunTusk(dir, {"--data", testing::BuildDir(), "--screenshot", "1", "bin/tusk", "--force"}, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tusk: the screenshot 'bin/tusk' would replace the program '" + options.program +
                       "'; what the show reads is never replaced\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(testing::ReadFile(options.program) == program);
}

// A screenshot may go into the folder of frames the same run makes, beside the frames.
TEST(CheckedFirst, AScreenshotMayGoIntoTheFolderOfFramesTheRunMakes) {
  testing::TempDir dir;
  const RunResult r = RunTusk(dir, {"--data", testing::BuildDir(), "--frames", "frames", "--from", "1", "--to", "1.03",
                                    "--screenshot", "1", "frames/cover.png"});
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(testing::ReadFile(dir / "frames" / "cover.png").size(), 8u);
  EXPECT_GT(testing::ReadFile(dir / "frames" / "000070.png").size(), 8u);
}

// A folder that cannot be written in is found before the show, as whoever runs the
// program (root is not stopped by permission bits: as root it runs as nobody).
TEST(CheckedFirst, AFolderThatCannotBeWrittenInIsRefusedBeforeTheShow) {
  testing::TempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir / "kept");
  fs::permissions(dir / "kept", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  RunOptions options;
  options.unprivileged = ::geteuid() == 0;
  if (options.unprivileged) {
    const RunResult probe = RunTusk(dir, {"--version"}, options);
    if (!probe.exited || probe.status != 0) {
      GTEST_SKIP() << "the program cannot be run as an unprivileged user here (" << Describe(probe) << ")";
    }
  }
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--screenshot", "1", "kept/a.png"}, "tusk: cannot write in 'kept/': Permission denied\n"},
      {{"--record", "kept/a.mkv", "--size", "64x48"}, "tusk: cannot write in 'kept/': Permission denied\n"},
      {{"--frames", "kept/frames"}, "tusk: cannot write in 'kept/': Permission denied\n"},
      {{"--frames", "kept"}, "tusk: cannot write in 'kept': Permission denied\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--data", testing::BuildDir()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunTusk(dir, args, options);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, c.said);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::is_empty(dir / "kept"));
}

// An empty value is a bad command line, said in one line before anything happens:
// never taken as "not given", so that the show would play, nor found wanting late.
TEST(CheckedFirst, AnEmptyValueIsABadCommandLine) {
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--record", ""}, "--record needs a file"},
      {{"--frames", ""}, "--frames needs a directory"},
      {{"--music", ""}, "--music needs a file"},
      {{"--data", ""}, "--data needs a directory"},
      {{"--screenshot", "1", ""}, "--screenshot needs a time and a file"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    CopyData(dir.Path());
    const auto before = Contents(dir.Path());
    std::vector<std::string> args = {"--display=headless"};
    // --display goes with watching only; outputs are asked for without it.
    if (c.args[0] == "--record" || c.args[0] == "--frames" || c.args[0] == "--screenshot") args.clear();
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunTusk(dir, args);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.status, 2) << c.said;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << c.said << ": " << r.err;
    EXPECT_EQ(lines[0], std::string("tusk: ") + c.said);
    EXPECT_EQ(lines[1], "Try 'tusk --help' for more information.");
    EXPECT_EQ(r.out, "") << c.said << ": nothing is played";
    EXPECT_EQ(Contents(dir.Path()), before) << c.said;
  }
}

// A run that fails (here for want of a data volume) leaves no trace of what it began
// to make: no folder of frames it made, no frame or screenshot it wrote. What was
// there before stays as it was.
TEST(CheckedFirst, ARunThatFailsLeavesNoTrace) {
  const struct {
    const char* name;
    std::function<void(const fs::path& dir)> prepare;
    std::vector<std::string> args;
  } cases[] = {
      {"frames into a new folder", nullptr, {"--frames", "frames"}},
      {"frames into a folder of the user's",
       [](const fs::path& d) {
         fs::create_directory(d / "frames");
         testing::WriteFile(d / "frames" / "notes.txt", {'m', 'i', 'n', 'e'});
       },
       {"--frames", "frames"}},
      {"a screenshot of the blank screen before the show", nullptr, {"--screenshot", "0", "blank.png"}},
      {"a recording", nullptr, {"--record", "a.mkv", "--size", "64x48"}},
      {"all at once", nullptr, {"--frames", "frames", "--screenshot", "0", "blank.png", "--record", "a.mkv"}},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    fs::create_directory(dir / "empty");
    if (c.prepare) c.prepare(dir.Path());
    const auto before = Contents(dir.Path());
    std::vector<std::string> args = {"--data", "empty"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunTusk(dir, args);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "tusk: cannot open empty/tusk.vol: No such file or directory\n") << c.name;
    EXPECT_EQ(Contents(dir.Path()), before) << c.name;
  }
}

}  // namespace
}  // namespace tusk::hardening
