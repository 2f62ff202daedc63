// tusk-vol's writes as a user meets them on real setups: extract and import put their
// files in place all together or not at all (a file that cannot be replaced takes
// back every one moved before it), stage inside DIR so that they need nothing of the
// folder above it and work on a mount point, and what a run killed half way left is
// undone and taken away by the next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/record/png_file.h"
#include "support/test_support.h"
#include "tool_run.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;

std::string TuskVol() { return "'" + (BuildPath() / "tusk-vol").string() + "'"; }
std::string DefaultVolume() { return "'" + (BuildPath() / "tusk.vol").string() + "'"; }

// Every name in a folder (hidden ones too) with what it is: the file itself (its inode,
// so that a file put back is the very one that was there) and its bytes.
struct Entry {
  ino_t inode = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const Entry& other) const { return inode == other.inode && bytes == other.bytes; }
};
using Snapshot = std::map<std::string, Entry>;

Snapshot Take(const fs::path& dir) {
  Snapshot files;
  for (const auto& item : fs::directory_iterator(dir)) {
    struct stat info {};
    EXPECT_EQ(::lstat(item.path().c_str(), &info), 0);
    Entry entry;
    entry.inode = info.st_ino;
    if (S_ISREG(info.st_mode)) entry.bytes = ReadFile(item.path());
    files[item.path().filename().string()] = entry;
  }
  return files;
}

std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::string text;
  for (const auto& [name, entry] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      text += " gone: " + name;
    } else if (!(found->second == entry)) {
      text += found->second.inode != entry.inode ? " another file: " + name : " changed: " + name;
    }
  }
  for (const auto& [name, entry] : after) {
    if (before.count(name) == 0) text += " new: " + name;
  }
  return text;
}

// An earlier extract (of the test volume, so that every file differs from the default
// volume's) in `art`, with a file of the user's own beside it.
void EarlierExtract(const TempDir& dir, const fs::path& art) {
  WriteFile(dir / "test.vol", BuildTestVolume());
  const ToolResult r = RunCommandIn(dir, TuskVol() + " extract test.vol '" + art.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  WriteFile(art / "notes.txt", {'m', 'i', 'n', 'e'});
}

bool CanRun(const TempDir& dir, const std::string& command) { return RunCommandIn(dir, command).status == 0; }

// A small picture to import, as a PNG made here.
void MakePicture(const fs::path& path) {
  std::vector<uint32_t> pixels(64 * 40);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>((i * 2654435761u) >> 8);
  std::string error;
  ASSERT_TRUE(platform::WritePngRgb(path.string(), 64, 40, pixels.data(), error)) << error;
}

// The manifest is the last file put in place: every other file has been moved in
// when it turns out it cannot be replaced, and all of them must be taken back.
TEST(TuskVolWrites, ExtractOverAnEarlierOneIsUndoneWhenAFileCannotBeReplaced) {
  struct Way {
    const char* name;
    // Makes art/volume.txt unreplaceable and gives the command line that runs `run` so;
    // empty when it cannot be done here.
    std::string (*setup)(const TempDir& dir, const std::string& run);
    void (*undo)(const TempDir& dir);
  };
  const Way ways[] = {
      {"an immutable file",
       [](const TempDir& dir, const std::string& run) -> std::string {
         return CanRun(dir, "chattr +i art/volume.txt 2>/dev/null") ? run : "";
       },
       [](const TempDir& dir) { RunCommandIn(dir, "chattr -i art/volume.txt"); }},
      {"a mount point (a file bound over it, in a namespace of this user's own)",
       [](const TempDir& dir, const std::string& run) -> std::string {
         WriteFile(dir / "bound.txt", {'b'});
         if (!CanRun(dir, "unshare -rm true 2>/dev/null")) return "";
         return "unshare -rm sh -c 'mount --bind bound.txt art/volume.txt && exec " + run + "'";
       },
       [](const TempDir&) {}},
      {"another user's file in a sticky folder",
       [](const TempDir& dir, const std::string& run) -> std::string {
         // Run as nobody; only root can make that so, and only where nobody may run it.
         const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
         if (::geteuid() != 0 || !CanRun(dir, nobody + TuskVol() + " check " + DefaultVolume() + " >/dev/null 2>&1")) {
           return "";
         }
         fs::permissions(dir / "art", fs::perms::all | fs::perms::sticky_bit);
         for (const auto& item : fs::directory_iterator(dir / "art")) {
           if (item.path().filename() != "volume.txt") {
             EXPECT_EQ(::chown(item.path().c_str(), 65534, 65534), 0);
           }
         }
         fs::permissions(dir.Path(), fs::perms::all);
         return nobody + run;
       },
       [](const TempDir&) {}},
  };
  int ran = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    EarlierExtract(dir, dir / "art");
    const std::string line = way.setup(dir, TuskVol() + " extract " + DefaultVolume() + " art --force");
    if (line.empty()) continue;
    ++ran;
    const Snapshot before = Take(dir / "art");
    const ToolResult r = RunCommandIn(dir, line);
    way.undo(dir);
    EXPECT_EQ(r.status, 1);
    // One line naming the file and why; the folder exactly as it was, the very files.
    EXPECT_EQ(r.err.rfind("tusk-vol extract: cannot replace art/volume.txt: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; art is as it was\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Differences(before, Take(dir / "art")), "");
  }
  if (ran == 0) GTEST_SKIP() << "no way to make a file unreplaceable here (chattr, unshare, root)";
}

// Staged inside DIR: nothing is made in the folder above it (here one where nothing
// may be made at all), and DIR may be a mount point of its own.
TEST(TuskVolWrites, StagingNeedsNothingOfTheFolderAboveDir) {
  {
    SCOPED_TRACE("the folder above cannot be written");
    TempDir dir;
    fs::create_directory(dir / "above");
    EarlierExtract(dir, dir / "above" / "art");
    MakePicture(dir / "picture.png");
    if (CanRun(dir, "chattr +i above 2>/dev/null")) {
      const ToolResult x = RunCommandIn(dir, TuskVol() + " extract " + DefaultVolume() + " above/art --force");
      const ToolResult i = RunCommandIn(dir, TuskVol() + " import picture.png 4 above/art");
      RunCommandIn(dir, "chattr -i above");
      EXPECT_EQ(x.status, 0) << x.err;
      EXPECT_EQ(i.status, 0) << i.err;
      EXPECT_EQ(ReadFile(dir / "above" / "art" / "notes.txt"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    }
  }
  {
    SCOPED_TRACE("DIR is a mount point");
    TempDir dir;
    MakePicture(dir / "picture.png");
    WriteFile(dir / "test.vol", BuildTestVolume());
    fs::create_directory(dir / "art");
    if (!CanRun(dir, "unshare -rm true 2>/dev/null")) GTEST_SKIP() << "no mount namespace can be made here";
    const std::string run = TuskVol() + " extract test.vol art && " + TuskVol() + " extract " + DefaultVolume() +
                            " art --force && " + TuskVol() + " import picture.png 4 art && " + TuskVol() +
                            " build art -o built.vol";
    const ToolResult r = RunCommandIn(dir, "unshare -rm sh -c 'mount -t tmpfs none art && " + run + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir / "built.vol").size(), 310773u);
  }
}

#ifdef TUSK_KILLED_AT_RENAME_LIBRARY
// A run killed as it puts its files in place (before the first rename, half way, before
// the last) leaves a staging folder; the next run that reads or writes the folder puts
// back what had been replaced, takes the rest away and says so, and works on the folder
// exactly as it was before the killed run.
TEST(TuskVolWrites, ARunKilledHalfWayIsUndoneByTheNext) {
  struct Case {
    const char* killed;  // what is killed
    int at;              // at which rename
    const char* next;    // what runs after it
    int put_back;        // how many files it puts back
  };
  const Case cases[] = {
      {"extract", 1, "build", 0},  // the first file kept aside, none replaced yet
      {"extract", 12, "extract", 11},
      {"extract", 23, "import", 22},  // all but the manifest
      {"import", 2, "build", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.killed) + " killed at rename " + std::to_string(c.at) + ", then " + c.next);
    TempDir dir;
    EarlierExtract(dir, dir / "art");
    MakePicture(dir / "picture.png");
    const Snapshot before = Take(dir / "art");
    const std::string run =
        std::string(c.killed) == "extract" ? "extract " + DefaultVolume() + " art --force" : "import picture.png 4 art";
    const ToolResult killed =
        RunCommandIn(dir, "LD_PRELOAD='" + std::string(TUSK_KILLED_AT_RENAME_LIBRARY) +
                              "' TUSK_KILL_AT_RENAME=" + std::to_string(c.at) + " " + TuskVol() + " " + run);
    ASSERT_EQ(killed.status, 128 + 9) << "killed: " << killed.err;
    long pid = 0;
    std::string staging;
    for (const auto& item : fs::directory_iterator(dir / "art")) {
      const std::string name = item.path().filename().string();
      if (name.size() > 6 && name.compare(name.size() - 6, 6, ".stage") == 0) staging = name;
    }
    ASSERT_FALSE(staging.empty()) << "the killed run's staging folder";
    pid = std::stol(staging.substr(staging.find(".tusk-") + 6));

    // The next run: build reads the folder as it was (the earlier extract's volume).
    const std::string next = std::string(c.next) == "build"     ? "build art -o rebuilt.vol"
                             : std::string(c.next) == "extract" ? "extract test.vol art --force"
                                                                : "import picture.png 4 art";
    const ToolResult r = RunCommandIn(dir, TuskVol() + " " + next);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string said;
    if (c.put_back > 0) {
      said = "tusk-vol: put back " + std::to_string(c.put_back) + " file" + (c.put_back == 1 ? "" : "s") +
             " in art as they were before process " + std::to_string(pid) +
             ", which ended before it was done, began to replace them\n";
    }
    said += "tusk-vol: removed 'art/" + staging + "', left by process " + std::to_string(pid) +
            ", which ended before it was done\n";
    EXPECT_EQ(r.err, said);
    if (std::string(c.next) == "build") {
      EXPECT_EQ(ReadFile(dir / "rebuilt.vol"), BuildTestVolume()) << "built from the folder as it was";
      EXPECT_EQ(Differences(before, Take(dir / "art")), "");
    }
    for (const auto& item : fs::directory_iterator(dir / "art")) {
      EXPECT_EQ(item.path().filename().string().find(".tusk-"), std::string::npos) << "left: " << item.path();
    }
  }
}
#endif

// Whatever names it is given, tusk-vol ends with one of its statuses and a line saying
// why, never with an exception (status 134, or a line of its own saying so).
TEST(TuskVolWrites, NoArgumentEverEndsItWithAnException) {
  TempDir dir;
  EarlierExtract(dir, dir / "art");
  MakePicture(dir / "picture.png");
  WriteFile(dir / "file", {'x'});
  const std::string long_name(300, 'n');  // longer than any name a file system keeps
  const std::string lines[] = {
      "extract test.vol ''",
      "extract '' ''",
      "extract test.vol .",
      "extract test.vol " + long_name,
      "extract test.vol file",
      "extract test.vol art/volume.txt --force",
      "extract " + long_name + " x",
      "import picture.png 4 ''",
      "import picture.png '' art",
      "import '' 4 art",
      "import picture.png 4 " + long_name,
      "import picture.png 4 file",
      "import picture.png 999 art",
      "import art 4 art",
      "import picture.png 4 art/",
      "build '' -o x.vol",
      "build art -o ''",
      "build art -o " + long_name,
      "build art -o art",
      "build file -o x.vol",
      "build " + long_name + " -o x.vol",
      "list ''",
      "check " + long_name,
      "list art",
      "-- --",
      "'' ''",
  };
  for (const std::string& line : lines) {
    const ToolResult r = RunCommandIn(dir, TuskVol() + " " + line);
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << line << ": status " << r.status << "\n" << r.err;
    EXPECT_EQ(r.err.find("internal error"), std::string::npos) << line << ": " << r.err;
    EXPECT_TRUE(r.status == 0 || !r.err.empty()) << line;
  }
}

// What tusk-vol has to say reaches standard output, or the run says why and fails.
TEST(TuskVolWrites, HelpAndVersionThatCannotBeWrittenFailSayingWhy) {
  TempDir dir;
  for (const char* line : {"--help >/dev/full", "--version >/dev/full", "--help >&-", "--version >&-",
                           "extract --help >/dev/full", "import --help >&-"}) {
    const ToolResult r = RunCommandIn(dir, "(" + TuskVol() + " " + line + ")");
    EXPECT_EQ(r.status, 4) << line;
    EXPECT_EQ(r.err.rfind("tusk-vol: cannot write to standard output (", 0), 0u) << line << ": " << r.err;
  }
}

// A manifest an editor saved with a byte-order mark reads as one without; a byte that
// shows as nothing in a word is named.
TEST(TuskVolWrites, AManifestWithAByteOrderMarkIsReadAndHiddenBytesAreNamed) {
  TempDir dir;
  EarlierExtract(dir, dir / "art");
  const std::vector<uint8_t> manifest = ReadFile(dir / "art" / "volume.txt");
  std::vector<uint8_t> marked(manifest.size() + 3);
  marked[0] = 0xEF;
  marked[1] = 0xBB;
  marked[2] = 0xBF;
  std::copy(manifest.begin(), manifest.end(), marked.begin() + 3);
  WriteFile(dir / "art" / "volume.txt", marked);
  ToolResult r = RunCommandIn(dir, TuskVol() + " build art -o marked.vol");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "marked.vol"), BuildTestVolume());
  MakePicture(dir / "picture.png");
  r = RunCommandIn(dir, TuskVol() + " import picture.png 1 art");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> after = ReadFile(dir / "art" / "volume.txt");
  ASSERT_GT(after.size(), 3u);
  EXPECT_TRUE(after[0] == 0xEF && after[1] == 0xBB && after[2] == 0xBF) << "the file keeps its mark";

  std::string text(manifest.begin(), manifest.end());
  text.insert(text.find("\n4 ") + 1, "\xC2\xA0");  // a no-break space before the entry number
  WriteFile(dir / "art" / "volume.txt", std::vector<uint8_t>(text.begin(), text.end()));
  r = RunCommandIn(dir, TuskVol() + " build art -o spaced.vol");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"\\xc2\\xa04\" is not an entry number 1 to 17"), std::string::npos) << r.err;
}

TEST(TuskVolWrites, ExtractMakesItsFolderAndFilesAsTheUmaskSays) {
  for (const int umask : {022, 002, 077}) {
    SCOPED_TRACE(umask);
    TempDir dir;
    const ToolResult r = RunCommandIn(dir, "umask " + std::to_string(umask / 8) + std::to_string(umask % 8) + "; " +
                                               TuskVol() + " extract " + DefaultVolume() + " art");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "art").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0777u & ~static_cast<unsigned>(umask)) << "the folder";
    for (const auto& entry : fs::directory_iterator(dir / "art")) {
      ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0666u & ~static_cast<unsigned>(umask)) << entry.path();
    }
  }
}

}  // namespace
}  // namespace tusk::testing
