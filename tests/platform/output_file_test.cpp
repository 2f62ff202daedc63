// Where outputs are written: through a symbolic link to the file it names, never over
// anything but a regular file; and the temporary files of runs that were killed are
// told apart from everything else by their exact name and a process that has ended.
#include "platform/os/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/held_file.h"
#include "support/test_support.h"

namespace tusk::platform {
namespace {

namespace fs = std::filesystem;

std::string Leftover(const std::string& name, long pid, int attempt = 0) {
  return "." + name + ".tusk-" + std::to_string(pid) + "-" + std::to_string(attempt) + ".part";
}

TEST(TemporaryNames, OnlyTheProgramsOwnPatternIsTakenForOne) {
  testing::TempDir dir;
  std::string error;
  TemporaryFile made_file;
  ASSERT_TRUE(made_file.MakeBeside((dir / "shot.png").string(), error)) << error;
  const std::string made = made_file.Path();
  ASSERT_FALSE(made.empty()) << error;
  long pid = 0;
  EXPECT_TRUE(IsTemporaryName(fs::path(made).filename().string(), pid)) << made;
  EXPECT_EQ(pid, ::getpid());

  const struct {
    std::string name;
    bool taken;
    long pid;
  } cases[] = {
      {".shot.png.tusk-4242-0.part", true, 4242},
      {".shot.png.tusk-4242-999.part", true, 4242},
      {"..tusk-7-3.part", true, 7},                              // a target named with a trailing slash
      {".a.tusk-1.tusk-55-0.part", true, 55},                    // the name itself holds the tag
      {"." + std::string(64, 'n') + ".tusk-9-0.part", true, 9},  // as much of a name as is kept
      {"." + std::string(65, 'n') + ".tusk-9-0.part", false, 0},
      {"shot.png.tusk-4242-0.part", false, 0},  // no leading dot
      {".shot.png.tusk-4242-0.partial", false, 0},
      {".shot.png.tusk-4242-0.part~", false, 0},
      {".shot.png.tusk-4242-1000.part", false, 0},  // past the attempts ever made
      {".shot.png.tusk-04242-0.part", false, 0},    // a leading zero
      {".shot.png.tusk-4242-00.part", false, 0},
      {".shot.png.tusk-0-0.part", false, 0},  // no process is 0
      {".shot.png.tusk--0.part", false, 0},
      {".shot.png.tusk-42x-0.part", false, 0},
      {".shot.png.tusk-99999999999-0.part", false, 0},
      {".shot.png.tmp-4242-0.part", false, 0},
      {".shot.png.tusk-4242.part", false, 0},
  };
  for (const auto& c : cases) {
    long found = 0;
    EXPECT_EQ(IsTemporaryName(c.name, found), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(found, c.pid) << c.name;
    }
  }
}

TEST(TemporaryNames, OnlyLeftoversOfEndedProcessesAreRemoved) {
  testing::TempDir dir;
  const long ended = testing::EndedProcess();
  const std::vector<uint8_t> bytes = {'p', 'a', 'r', 't'};
  // Removed: regular files of the pattern whose process has ended.
  const std::vector<std::string> gone = {Leftover("clip.mkv", ended), Leftover("shot.png", ended, 7)};
  for (const std::string& name : gone) testing::WriteFile(dir / name, bytes);
  // Kept: look-alikes, and whatever is not a regular file under such a name.
  const std::vector<std::string> kept_files = {
      "clip.mkv.tusk-" + std::to_string(ended) + "-0.part",
      Leftover("clip.mkv", ended) + ".bak",
      ".clip.mkv.tusk-" + std::to_string(ended) + "-0.partial",
      "clip.mkv",
  };
  for (const std::string& name : kept_files) testing::WriteFile(dir / name, bytes);
  fs::create_directory(dir / Leftover("folder", ended));
  fs::create_symlink("clip.mkv", dir / Leftover("link", ended));
  // Kept too: files their writers hold, whatever process number their names give: one
  // of this process, and one named after a process that is not running here, as a
  // writer in another PID namespace (a container) or on another host names its files.
  TemporaryFile held;
  std::string error;
  ASSERT_TRUE(held.MakeBeside((dir / "clip.mkv").string(), error)) << error;
  const std::string elsewhere_name = Leftover("shot.png", ended, 8);
  testing::WriteFile(dir / elsewhere_name, bytes);
  const testing::HeldFile elsewhere((dir / elsewhere_name).string());
  ASSERT_TRUE(elsewhere.Held());

  const std::vector<std::string> removed = RemoveLeftoverTemporaries(dir.Path().string() + "/");
  std::vector<std::string> expected;
  for (const std::string& name : gone) expected.push_back(dir.Path().string() + "/" + name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  for (const std::string& name : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
  for (const std::string& name : kept_files) EXPECT_EQ(testing::ReadFile(dir / name), bytes) << name;
  EXPECT_TRUE(fs::exists(held.Path()));
  EXPECT_EQ(testing::ReadFile(dir / elsewhere_name), bytes);
  EXPECT_TRUE(fs::is_directory(dir / Leftover("folder", ended)));
  EXPECT_TRUE(fs::is_symlink(dir / Leftover("link", ended)));
  EXPECT_EQ(LeftoverRemovedNote(expected.front()), "removed '" + expected.front() + "', left by process " +
                                                       std::to_string(ended) + ", which ended before it was done");

  // A folder named twice (or through another path to it) is looked at once; a
  // missing one is nothing to clean.
  testing::WriteFile(dir / gone.front(), bytes);
  const std::vector<std::string> again = RemoveLeftoverTemporaries(
      std::vector<std::string>{dir.Path().string() + "/", dir.Path().string() + "/./", (dir / "missing/").string()});
  EXPECT_EQ(again, std::vector<std::string>{dir.Path().string() + "/" + gone.front()});
}

// What a writer holds is taken only once the writer is gone, however it went (here
// killed while it held a temporary file and a staging folder with a file in it); a
// staging folder goes with its lock file.
TEST(TemporaryNames, WhatAWriterHoldsIsTakenOnlyOnceItIsGone) {
  testing::TempDir dir;
  const std::string d = dir.Path().string() + "/";
  int ready[2] = {-1, -1};
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    TemporaryFile file;
    StagingFolder staging;
    std::string error;
    bool ok = file.MakeIn(d, "clip.mkv", error) && staging.Make(d, "extract", error);
    const int fd = ok ? ::open((staging.Path() + "/new.png").c_str(), O_WRONLY | O_CREAT, 0644) : -1;
    ok = ok && fd >= 0 && ::write(fd, "png", 3) == 3 && ::close(fd) == 0;
    const char said = ok ? 'y' : 'n';
    if (::write(ready[1], &said, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(said, 'y');
  const std::string part = Leftover("clip.mkv", writer);
  const std::string stage = ".extract.tusk-" + std::to_string(writer) + "-0.stage";
  const std::string stage_lock = Leftover("extract", writer);
  std::vector<std::string> taken;
  const auto take = [&](const std::string& path) {
    taken.push_back(path);
    EXPECT_TRUE(RemoveTree(path));
  };

  // Held: nothing is taken.
  EXPECT_EQ(RemoveLeftoverTemporaries(d), std::vector<std::string>{});
  TakeLeftoverStaging(d, take);
  EXPECT_EQ(taken, std::vector<std::string>{});
  for (const std::string& name : {part, stage, stage_lock}) EXPECT_TRUE(fs::exists(dir / name)) << name;

  ASSERT_EQ(::kill(writer, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  // Gone: the staging folder is taken with its lock file, then the temporary file.
  TakeLeftoverStaging(d, take);
  EXPECT_EQ(taken, std::vector<std::string>{d + stage});
  EXPECT_EQ(LeftoverRemovedNote(d + stage), "removed '" + d + stage + "', left by process " + std::to_string(writer) +
                                                ", which ended before it was done");
  EXPECT_EQ(RemoveLeftoverTemporaries(d), std::vector<std::string>{d + part});
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// What an output named by a link writes, and what it refuses.
TEST(OutputTargets, ALinkStandsForTheRegularFileItNames) {
  testing::TempDir dir;
  fs::create_directory(dir / "real");
  testing::WriteFile(dir / "real" / "file.png", {'o', 'l', 'd'});
  fs::create_symlink("real/file.png", dir / "to-file");
  fs::create_symlink("to-file", dir / "to-link");
  fs::create_symlink("real/new.png", dir / "dangling");
  fs::create_symlink("real", dir / "to-dir");
  fs::create_symlink("/dev/null", dir / "to-device");
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  const std::string d = dir.Path().string() + "/";

  const struct {
    const char* name;
    std::string file;      // what ResolveTarget gives
    std::string forced;    // CheckTarget with overwrite
    std::string unforced;  // CheckTarget without
  } cases[] = {
      {"nothing", d + "nothing", "", ""},
      {"to-file", d + "real/file.png", "", "'" + d + "to-file' exists (--force replaces it)"},
      {"to-link", d + "real/file.png", "", "'" + d + "to-link' exists (--force replaces it)"},
      {"dangling", d + "real/new.png", "", "'" + d + "dangling' exists (--force replaces it)"},
      {"to-dir", d + "real",
       "'" + d + "to-dir' is a symbolic link to a directory, not a regular file; it is never replaced",
       "'" + d + "to-dir' is a symbolic link to a directory, not a regular file; it is never replaced"},
      {"to-device", "/dev/null",
       "'" + d + "to-device' is a symbolic link to a device, not a regular file; it is never replaced",
       "'" + d + "to-device' is a symbolic link to a device, not a regular file; it is never replaced"},
      {"loop-a", "", "cannot write '" + d + "loop-a': Too many levels of symbolic links",
       "cannot write '" + d + "loop-a': Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputTarget at = ResolveTarget(d + c.name);
    if (!c.file.empty()) {
      EXPECT_EQ(at.file, c.file);
    }
    EXPECT_EQ(CheckTarget(d + c.name, true), c.forced);
    EXPECT_EQ(CheckTarget(d + c.name, false), c.unforced);
  }

  // Written through a chain of links: the temporary file beside the file named, moved
  // over it; both links stay as they were.
  std::string error;
  TemporaryFile temp_file;
  ASSERT_TRUE(temp_file.MakeBeside(d + "to-link", error)) << error;
  const std::string temp = temp_file.Path();
  ASSERT_EQ(fs::path(temp).parent_path(), dir / "real") << error;
  testing::WriteFile(temp, {'n', 'e', 'w'});
  ASSERT_TRUE(MoveIntoPlace(temp, d + "to-link", true, error)) << error;
  EXPECT_EQ(testing::ReadFile(dir / "real" / "file.png"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(fs::read_symlink(dir / "to-link"), "to-file");
  EXPECT_EQ(fs::read_symlink(dir / "to-file"), "real/file.png");
  EXPECT_FALSE(fs::exists(temp));

  // A link naming nothing yet: the file is made there.
  TemporaryFile fresh_file;
  ASSERT_TRUE(fresh_file.MakeBeside(d + "dangling", error)) << error;
  const std::string fresh = fresh_file.Path();
  testing::WriteFile(fresh, {'m', 'a', 'd', 'e'});
  ASSERT_TRUE(MoveIntoPlace(fresh, d + "dangling", true, error)) << error;
  EXPECT_EQ(testing::ReadFile(dir / "real" / "new.png"), (std::vector<uint8_t>{'m', 'a', 'd', 'e'}));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));

  // Without leave to replace, a link is an existing target: nothing moves.
  TemporaryFile refused_file;
  ASSERT_TRUE(refused_file.MakeBeside(d + "plain.png", error)) << error;
  const std::string refused = refused_file.Path();
  testing::WriteFile(refused, {'x'});
  EXPECT_FALSE(MoveIntoPlace(refused, d + "to-file", false, error));
  EXPECT_EQ(error, "'" + d + "to-file' exists (--force replaces it)");
  EXPECT_TRUE(fs::exists(refused));
  EXPECT_EQ(testing::ReadFile(dir / "real" / "file.png"), (std::vector<uint8_t>{'n', 'e', 'w'}));

  // A link turned to another folder while the file was written replaces nothing there.
  fs::create_directory(dir / "other");
  testing::WriteFile(dir / "other" / "file.png", {'o', 't', 'h'});
  TemporaryFile moved_file;
  ASSERT_TRUE(moved_file.MakeBeside(d + "to-file", error)) << error;
  const std::string moved = moved_file.Path();
  fs::remove(dir / "to-file");
  fs::create_symlink("other/file.png", dir / "to-file");
  EXPECT_FALSE(MoveIntoPlace(moved, d + "to-file", true, error));
  EXPECT_EQ(testing::ReadFile(dir / "other" / "file.png"), (std::vector<uint8_t>{'o', 't', 'h'}));
  EXPECT_EQ(OutputFolder(d + "to-file"), d + "other/");
  EXPECT_EQ(OutputFolder("plain.png"), "");
}

}  // namespace
}  // namespace tusk::platform
