// Where the program writes: a recording, screenshots and frames. Whatever stands in an
// output's place that is not a regular file (a directory, a named pipe, a device, a
// socket, a symbolic link to one of them) is never replaced, --force or not, and the
// run is refused before the show starts; a symbolic link to a regular file (or to
// nothing yet) stands for that file, which --force replaces. A write that fails half
// way (the disk full) names the file and the reason, and leaves neither the file nor
// its temporary behind; one that is killed leaves its temporary file, which the next
// run writing there takes away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "platform/os/output_file.h"
#include "support/held_file.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

namespace fs = std::filesystem;

// An output of the program and the command line that asks for it with --force.
struct OutputCase {
  const char* name;
  const char* path;  // the file the run writes (inside the test's directory)
  std::vector<std::string> args;
  std::vector<uint8_t> magic;  // how the file written begins
};

const std::vector<uint8_t> kPngMagic = {0x89, 'P', 'N', 'G'};
const std::vector<uint8_t> kMatroskaMagic = {0x1A, 0x45, 0xDF, 0xA3};
const std::vector<uint8_t> kGifMagic = {'G', 'I', 'F', '8', '9', 'a'};

const OutputCase kOutputs[] = {
    {"Screenshot", "shot.png", {"--screenshot", "1", "shot.png"}, kPngMagic},
    {"Recording",
     "clip.mkv",
     {"--record", "clip.mkv", "--from", "1", "--to", "1.1", "--size", "64x48"},
     kMatroskaMagic},
    {"Clip", "clip.gif", {"--record", "clip.gif", "--from", "1", "--to", "1.1", "--size", "320x200"}, kGifMagic},
    {"Frame", "frames/000070.png", {"--frames", "frames", "--from", "1", "--to", "1.05"}, kPngMagic},
};

// What may stand where an output goes, made at `path`; false when it cannot be made
// here (a device needs privileges).
struct KindCase {
  const char* name;
  const char* said;  // how the program names it
  std::function<bool(const fs::path& path)> make;
};

bool MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.string().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

const KindCase kKinds[] = {
    {"Directory", "a directory",
     [](const fs::path& p) {
       fs::create_directory(p);
       testing::WriteFile(p / "inside", {'k', 'e', 'p', 't'});
       return true;
     }},
    {"NamedPipe", "a named pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
    {"LinkToADirectory", "a symbolic link to a directory",
     [](const fs::path& p) {
       fs::create_directory(p.parent_path() / "elsewhere.txt");
       fs::create_symlink("elsewhere.txt", p);
       return true;
     }},
    {"LinkToADevice", "a symbolic link to a device",
     [](const fs::path& p) {
       fs::create_symlink("/dev/null", p);
       return true;
     }},
    {"LinkToANamedPipe", "a symbolic link to a named pipe",
     [](const fs::path& p) {
       fs::create_symlink("elsewhere.txt", p);
       return ::mkfifo((p.parent_path() / "elsewhere.txt").c_str(), 0644) == 0;
     }},
    {"Socket", "a socket", MakeSocket},
    {"Device", "a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
};

// What stands at a path, as far as a test can tell it apart.
struct Standing {
  mode_t type = 0;
  std::string link;
  std::vector<uint8_t> bytes;  // of what a link leads to, or what a directory holds
  bool operator==(const Standing&) const = default;
};

Standing Look(const fs::path& path) {
  Standing s;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return s;
  s.type = info.st_mode & S_IFMT;
  if (S_ISLNK(info.st_mode)) {
    s.link = fs::read_symlink(path).string();
    if (fs::is_regular_file(path)) s.bytes = testing::ReadFile(path);
  }
  if (S_ISDIR(info.st_mode)) s.bytes = testing::ReadFile(path / "inside");
  return s;
}

struct NeverReplacedCase {
  OutputCase output;
  KindCase kind;
};

class NeverReplaced : public ::testing::TestWithParam<NeverReplacedCase> {};

TEST_P(NeverReplaced, EvenWithForceTheRunIsRefusedBeforeTheShowAndNothingIsTouched) {
  const OutputCase& output = GetParam().output;
  const KindCase& kind = GetParam().kind;
  testing::TempDir dir;
  fs::create_directories((dir / output.path).parent_path());
  if (!kind.make(dir / output.path)) GTEST_SKIP() << "cannot make " << kind.said << " here";
  const Standing before = Look(dir / output.path);
  std::vector<std::string> args = {"--data", testing::BuildDir(), "--force"};
  args.insert(args.end(), output.args.begin(), output.args.end());
  const RunResult r = RunTusk(dir, args);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "") << "refused before the show starts";
  EXPECT_EQ(r.err, std::string("tusk: '") + output.path + "' is " + kind.said +
                       ", not a regular file; it is never replaced\n");
  EXPECT_EQ(Look(dir / output.path), before);
  // Nothing else was made beside it: no temporary file, no other output.
  const std::set<std::string> expected = {fs::path(output.path).filename().string(), "elsewhere.txt", ".stdout",
                                          ".stderr"};
  for (const auto& entry : fs::directory_iterator((dir / output.path).parent_path())) {
    EXPECT_EQ(expected.count(entry.path().filename().string()), 1u) << entry.path();
  }
}

std::vector<NeverReplacedCase> NeverReplacedCases() {
  std::vector<NeverReplacedCase> cases;
  for (const OutputCase& output : kOutputs) {
    for (const KindCase& kind : kKinds) cases.push_back({output, kind});
  }
  return cases;
}

void PrintTo(const NeverReplacedCase& c, std::ostream* os) { *os << c.output.name << " over " << c.kind.name; }

INSTANTIATE_TEST_SUITE_P(Outputs, NeverReplaced, ::testing::ValuesIn(NeverReplacedCases()),
                         [](const ::testing::TestParamInfo<NeverReplacedCase>& param) {
                           return std::string(param.param.output.name) + "Over" + param.param.kind.name;
                         });

// A symbolic link where an output goes: with --force the regular file it names (in
// another folder, through a chain of links, or not there yet) is replaced or made
// there, and the links stay; without --force it is an existing file, refused. A link
// that leads round in a circle is refused with the system's reason.
class ThroughALink : public ::testing::TestWithParam<OutputCase> {};

// Every file in the test's directory and below, but the capture files.
std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    if (name != ".stdout" && name != ".stderr") names.insert(name);
  }
  return names;
}

TEST_P(ThroughALink, WithForceTheFileItNamesIsWrittenAndTheLinkStays) {
  const OutputCase& output = GetParam();
  const fs::path place(output.path);
  const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
  // Relative to the folder the link stands in.
  const std::string up = place.has_parent_path() ? "../" : "";
  const struct {
    const char* name;
    std::string link;  // what the link says
    fs::path written;  // the file it leads to
    bool exists;       // whether that file is there before the run
  } cases[] = {
      {"to a file elsewhere", up + "real/target", "real/target", true},
      {"to a link to a file", up + "real/link", "real/target", true},
      {"to nothing yet", up + "real/new", "real/new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directories((dir / place).parent_path());
    if (c.exists) testing::WriteFile(dir / "real" / "target", kept);
    fs::create_symlink("target", dir / "real" / "link");
    fs::create_symlink(c.link, dir / place);
    const std::set<std::string> before = FilesIn(dir.Path());

    std::vector<std::string> args = {"--data", testing::BuildDir()};
    args.insert(args.end(), output.args.begin(), output.args.end());
    if (c.exists) {
      const RunResult refused = RunTusk(dir, args);
      ASSERT_TRUE(refused.exited) << Describe(refused);
      EXPECT_EQ(refused.status, 4);
      // A folder of frames is refused as a whole when it holds any.
      const std::string said = std::string(output.name) == "Frame"
                                   ? "'frames' holds frames already (--force replaces them)"
                                   : std::string("'") + output.path + "' exists (--force replaces it)";
      EXPECT_EQ(refused.err, "tusk: " + said + "\n");
      EXPECT_EQ(testing::ReadFile(dir / "real" / "target"), kept);
    }
    args.push_back("--force");
    const RunResult r = RunTusk(dir, args);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::read_symlink(dir / place), c.link);
    const std::vector<uint8_t> written = testing::ReadFile(dir / c.written);
    ASSERT_GT(written.size(), output.magic.size());
    EXPECT_TRUE(std::equal(output.magic.begin(), output.magic.end(), written.begin()));
    // Nothing else: no temporary file left, no file made beside the link.
    std::set<std::string> expected = before;
    expected.insert(c.written.string());
    std::set<std::string> after = FilesIn(dir.Path());
    if (std::string(output.name) == "Frame") {
      // The other frames of the stretch are files of their own.
      std::erase_if(after,
                    [&](const std::string& name) { return name.rfind("frames/", 0) == 0 && name != output.path; });
    }
    EXPECT_EQ(after, expected);
  }
}

TEST_P(ThroughALink, ALinkInACircleIsRefusedBeforeTheShow) {
  const OutputCase& output = GetParam();
  testing::TempDir dir;
  fs::create_directories((dir / output.path).parent_path());
  fs::create_symlink(fs::path(output.path).filename().string() + ".other", dir / output.path);
  fs::create_symlink(fs::path(output.path).filename(), (dir / output.path).string() + ".other");
  std::vector<std::string> args = {"--data", testing::BuildDir(), "--force"};
  args.insert(args.end(), output.args.begin(), output.args.end());
  const RunResult r = RunTusk(dir, args);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "") << "refused before the show starts";
  EXPECT_EQ(r.err, std::string("tusk: cannot write '") + output.path + "': " + std::strerror(ELOOP) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ThroughALink, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& param) {
                           return std::string(param.param.name);
                         });

// The temporary files in `dir` made by process `pid`.
std::vector<std::string> TemporaryFilesOf(const fs::path& dir, long pid) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    long maker = 0;
    if (platform::IsTemporaryName(entry.path().filename().string(), maker) && maker == pid) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

// A recording killed with SIGKILL half way leaves its temporary file; the next run
// that writes in that folder takes it away and says so, and leaves alone a temporary
// file whose process still runs, names that only look like one, and everything else.
TEST(Outputs, WhatAKilledRecordingLeftIsTakenAwayByTheNextRun) {
  testing::TempDir dir;
  RunOptions stalled;
  stalled.output = Output::Stalled;  // the show's first console line waits: the recording is under way
  const Started recording =
      StartTusk(dir, {"--data", testing::BuildDir(), "--record", "clip.mkv", "--size", "64x48"}, stalled);
  ASSERT_GT(recording.pid, 0);
  std::vector<std::string> left;
  while ((left = TemporaryFilesOf(dir.Path(), recording.pid)).empty()) {
    int status = 0;
    ASSERT_EQ(::waitpid(recording.pid, &status, WNOHANG), 0) << "the recording ended before it began";
    ::usleep(1000);
  }
  ASSERT_EQ(::kill(recording.pid, SIGKILL), 0);
  const RunResult killed = WaitTusk(dir, recording, stalled);
  ASSERT_EQ(killed.signal, SIGKILL) << Describe(killed);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(fs::exists(dir / left.front())) << "SIGKILL leaves the temporary file";
  EXPECT_FALSE(fs::exists(dir / "clip.mkv"));

  // Beside it: files their writers hold (whatever process number their names give, as
  // a recording in a container or on another host sharing the folder names its own),
  // and look-alikes.
  const std::vector<uint8_t> bytes = {'p', 'a', 'r', 't'};
  const std::vector<std::string> held = {".shot.png.tusk-" + std::to_string(::getpid()) + "-0.part",
                                         ".clip.mkv.tusk-" + std::to_string(recording.pid) + "-1.part"};
  for (const std::string& name : held) testing::WriteFile(dir / name, bytes);
  const testing::HeldFile held_here((dir / held[0]).string());
  const testing::HeldFile held_elsewhere((dir / held[1]).string());
  ASSERT_TRUE(held_here.Held() && held_elsewhere.Held());
  std::vector<std::string> kept = {
      ".clip.mkv.tusk-" + std::to_string(recording.pid) + "-0.partial",
      "clip.mkv.tusk-" + std::to_string(recording.pid) + "-0.part",
      ".clip.mkv.tusk-" + std::to_string(recording.pid) + "-0.part.mkv",
  };
  for (const std::string& name : kept) testing::WriteFile(dir / name, bytes);
  kept.insert(kept.end(), held.begin(), held.end());

  const RunResult next = RunTusk(dir, {"--data", testing::BuildDir(), "--screenshot", "1", "shot.png"});
  ASSERT_TRUE(next.exited) << Describe(next);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "tusk: removed '" + left.front() + "', left by process " + std::to_string(recording.pid) +
                          ", which ended before it was done\n");
  EXPECT_FALSE(fs::exists(dir / left.front()));
  for (const std::string& name : kept) EXPECT_EQ(testing::ReadFile(dir / name), bytes) << name;
  EXPECT_GT(testing::ReadFile(dir / "shot.png").size(), 8u);

  // Said once: a run after it finds nothing more to take away.
  const RunResult again = RunTusk(dir, {"--data", testing::BuildDir(), "--screenshot", "1", "shot.png", "--force"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

// tusk-vol build and extract take away what killed runs left where they write: in
// build's output folder (the folder of the file a link names), in extract's folder.
TEST(Outputs, TuskVolTakesAwayWhatKilledRunsLeftWhereItWrites) {
  testing::TempDir dir;
  RunOptions tool;
  tool.program = TuskVolBinary();
  ASSERT_EQ(RunTusk(dir, {"extract", testing::BuildDir() + "/tusk.vol", "art"}, tool).status, 0);
  fs::create_directories(dir / "out");
  fs::create_symlink("out/new.vol", dir / "new.vol");
  const long ended = testing::EndedProcess();
  const std::string leftover = ".new.vol.tusk-" + std::to_string(ended) + "-0.part";
  const std::string live = ".new.vol.tusk-" + std::to_string(::getpid()) + "-0.part";
  const std::vector<uint8_t> bytes = {'p', 'a', 'r', 't'};
  for (const std::string& name : {leftover, live}) testing::WriteFile(dir / "out" / name, bytes);
  const testing::HeldFile held((dir / "out" / live).string());  // as its writer holds it
  ASSERT_TRUE(held.Held());
  testing::WriteFile(dir / leftover, bytes);  // beside the link: not where build writes

  const RunResult built = RunTusk(dir, {"build", "art", "-o", "new.vol", "--force"}, tool);
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "tusk-vol: removed 'out/" + leftover + "', left by process " + std::to_string(ended) +
                           ", which ended before it was done\n");
  EXPECT_FALSE(fs::exists(dir / "out" / leftover));
  EXPECT_EQ(testing::ReadFile(dir / "out" / live), bytes);
  EXPECT_EQ(testing::ReadFile(dir / leftover), bytes);
  EXPECT_EQ(testing::ReadFile(dir / "out" / "new.vol"), testing::ReadFile(fs::path(testing::BuildDir()) / "tusk.vol"));

  const std::string in_art = ".volume.txt.tusk-" + std::to_string(ended) + "-3.part";
  testing::WriteFile(dir / "art" / in_art, bytes);
  const RunResult extracted = RunTusk(dir, {"extract", testing::BuildDir() + "/tusk.vol", "art", "--force"}, tool);
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(extracted.err, "tusk-vol: removed 'art/" + in_art + "', left by process " + std::to_string(ended) +
                               ", which ended before it was done\n");
  EXPECT_FALSE(fs::exists(dir / "art" / in_art));
}

class DiskFull : public ::testing::TestWithParam<OutputCase> {};

// A file size limit makes every write past it fail, as a full disk does.
TEST_P(DiskFull, TheFileAndReasonAreNamedAndNothingHalfWrittenIsLeft) {
  const OutputCase& output = GetParam();
  testing::TempDir dir;
  std::vector<std::string> args = {"--data", testing::BuildDir()};
  args.insert(args.end(), output.args.begin(), output.args.end());
  RunOptions options;
  options.file_size_limit = 1024;  // far less than any picture or recording
  const RunResult r = RunTusk(dir, args, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 4);
  // One line naming the file asked for (never the temporary one) and why.
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].rfind(std::string("tusk: cannot "), 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(std::string("'") + output.path + "': " + std::strerror(EFBIG)), std::string::npos)
      << lines[0];
  // Neither the file nor a temporary one beside it.
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name == ".stdout" || name == ".stderr" || entry.is_directory()) continue;
    ADD_FAILURE() << "left behind: " << entry.path();
  }
}

// A name as long as the file system takes (255 bytes): its temporary file beside it
// must not need a longer one.
TEST(Outputs, ANameAsLongAsTheFileSystemTakesIsWritten) {
  testing::TempDir dir;
  const std::string shot = std::string(251, 's') + ".png";
  const std::string clip = std::string(251, 'c') + ".mkv";
  const RunResult r = RunTusk(dir, {"--data", testing::BuildDir(), "--screenshot", "1", shot, "--record", clip,
                                    "--from", "1", "--to", "1.1", "--size", "64x48"});
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(testing::ReadFile(dir / shot).size(), 8u);
  EXPECT_GT(testing::ReadFile(dir / clip).size(), 8u);
}

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Outputs, DiskFull, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tusk::hardening
