// Where the program writes: a recording, screenshots and frames. Whatever stands in an
// output's place that is not a regular file (a directory, a named pipe, a device, a
// socket, a symbolic link) is never replaced, --force or not, and the run is refused
// before the show starts. A write that fails half way (the disk full) names the file
// and the reason, and leaves neither the file nor its temporary behind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

namespace fs = std::filesystem;

// An output of the program and the command line that asks for it with --force.
struct OutputCase {
  const char* name;
  const char* path;  // the file the run writes (inside the test's directory)
  std::vector<std::string> args;
};

const OutputCase kOutputs[] = {
    {"Screenshot", "shot.png", {"--screenshot", "1", "shot.png"}},
    {"Recording", "clip.mkv", {"--record", "clip.mkv", "--from", "1", "--to", "1.1", "--size", "64x48"}},
    {"Frame", "frames/000070.png", {"--frames", "frames", "--from", "1", "--to", "1.05"}},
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
    {"LinkToAFileElsewhere", "a symbolic link",
     [](const fs::path& p) {
       testing::WriteFile(p.parent_path() / "elsewhere.txt", {'k', 'e', 'p', 't'});
       fs::create_symlink("elsewhere.txt", p);
       return true;
     }},
    {"DanglingLink", "a symbolic link",
     [](const fs::path& p) {
       fs::create_symlink("nowhere.txt", p);
       return true;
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
    if (fs::exists(path)) s.bytes = testing::ReadFile(path);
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
  EXPECT_EQ(r.err, std::string("tusk: '") + output.path + "' is " + kind.said + ", not a regular file; it is never replaced\n");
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
  const RunResult r = RunTusk(dir, {"--data", testing::BuildDir(), "--screenshot", "1", shot, "--record", clip, "--from",
                                    "1", "--to", "1.1", "--size", "64x48"});
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(testing::ReadFile(dir / shot).size(), 8u);
  EXPECT_GT(testing::ReadFile(dir / clip).size(), 8u);
}

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Outputs, DiskFull, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tusk::hardening
