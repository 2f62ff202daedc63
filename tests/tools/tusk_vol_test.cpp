// tusk-vol as a user runs it: list, check, extract, build.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/os/output_file.h"
#include "platform/record/png_file.h"
#include "support/test_support.h"
#include "tool_run.h"
#include "volume/rle.h"
#include "volume/volume_check.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;

// Reads the volume the build puts beside the program; tests compare rebuilt or forced output with
// it byte for byte, so any output equal to it is the default volume in full.
std::vector<uint8_t> DefaultVolume() { return ReadFile(BuildPath() / "tusk.vol"); }

// Each of the five commands must answer --help with status 0 and output that begins with its own
// usage line; the top-level help must mention the extract form.
TEST(TuskVol, EveryCommandHasHelp) {
  TempDir dir;
  for (const char* command : {"list", "check", "extract", "build", "import"}) {
    const ToolResult r = RunTuskVol(std::string(command) + " --help", dir);
    EXPECT_EQ(r.status, 0) << command;
    // rfind with a start position of 0 can only match at index 0, so a result of 0 means the
    // output begins with the usage line.
    EXPECT_EQ(r.out.rfind(std::string("Usage: tusk-vol ") + command, 0), 0u) << r.out;
  }
  const ToolResult top = RunTuskVol("--help", dir);
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("extract FILE DIR"), std::string::npos);
  // No command, an unknown one, and check without its FILE must all fail; only a non-zero status
  // is required here, and the next test pins the exact status for command line faults.
  EXPECT_NE(RunTuskVol("", dir).status, 0);
  EXPECT_NE(RunTuskVol("frobnicate x", dir).status, 0);
  EXPECT_NE(RunTuskVol("check", dir).status, 0);
  EXPECT_EQ(RunTuskVol("--version", dir).out.rfind("tusk-vol ", 0), 0u);
}

// Every malformed line must exit with status 2, print nothing on standard output, and start its
// standard error with a message naming the command and the fault. Status 2 keeps these apart from
// status 1, which the other tests give for faults met while running.
TEST(TuskVol, BadCommandLinesAreRefusedSayingWhy) {
  TempDir dir;
  struct Case {
    const char* line;
    const char* says;
  };
  // The lines use shell quoting, so '' passes an empty argument; the expected messages show it is
  // read as an empty name, not a missing one. "extract --help --bogus" shows an unknown option is
  // refused even beside --help.
  const Case cases[] = {
      {"list -x tusk.vol", "tusk-vol list: unknown option '-x'"},
      {"check -x", "tusk-vol check: unknown option '-x'"},
      {"list", "tusk-vol list: FILE is missing"},
      {"list a b", "tusk-vol list: unexpected argument 'b'"},
      {"extract tusk.vol", "tusk-vol extract: DIR is missing"},
      {"build art", "tusk-vol build: -o FILE is missing"},
      {"build art -o a.vol -o b.vol", "tusk-vol build: -o is given more than once"},
      {"build art -o", "tusk-vol build: -o needs a file name"},
      {"extract --help --bogus", "tusk-vol extract: unknown option '--bogus'"},
      // An empty name is no file or folder: refused before anything is read or made.
      {"extract v.vol ''", "tusk-vol extract: DIR is empty: it must name a folder"},
      {"extract '' out", "tusk-vol extract: FILE is empty: it must name a file"},
      {"import x.png 4 ''", "tusk-vol import: DIR is empty: it must name a folder"},
      {"import '' 4 art", "tusk-vol import: IMAGE is empty: it must name a file"},
      {"build '' -o a.vol", "tusk-vol build: DIR is empty: it must name a folder"},
      {"build art -o ''", "tusk-vol build: -o needs a file name"},
      {"list ''", "tusk-vol list: FILE is empty: it must name a file"},
      {"check ''", "tusk-vol check: FILE is empty: it must name a file"},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunTuskVol(c.line, dir);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.out, "") << c.line;
    // The message is checked as a prefix, so more text may follow it on standard error.
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << c.line << ": " << r.err;
  }
}

// The test volume's directory must be listed row by row, and a palette whose first byte is 99 must
// be shown as not fitting, with the reason.
TEST(TuskVol, ListShowsTheDirectoryAndWhatFits) {
  TempDir dir;
  std::vector<uint8_t> file = BuildTestVolume();
  // Entry(16).offset is where entry 16 starts in the file, so this sets the palette's first byte,
  // colour 0's red.
  file[volume::Entry(16).offset] = 99;
  WriteFile(dir / "v.vol", file);
  const ToolResult r = RunTuskVol("list v.vol", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Each row is matched as a whole substring, so the spacing of the columns is held as well as
  // their values.
  EXPECT_NE(r.out.find("    1  run-length picture       0   9243  panorama-left     yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    8  sprite image        146895   6549  sprite            yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   16  palette             295955    768  pulse-palette     no: byte 0 (colour 0, red) is 99"),
            std::string::npos)
      << r.out;
  // A missing file is a fault met while running (status 1), not a fault of the command line
  // (status 2).
  EXPECT_EQ(RunTuskVol("list missing.vol", dir).status, 1);
}

TEST(TuskVol, CheckPassesTheDefaultVolume) {
  TempDir dir;
  // The path is wrapped in single quotes so a build folder whose path holds spaces stays one
  // argument.
  const ToolResult r = RunTuskVol("check '" + (BuildPath() / "tusk.vol").string() + "'", dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("an undamaged volume of 17 entries, 310773 bytes"), std::string::npos);
}

// check must exit with status 1 on each damaged file and name the fault in its report on standard
// output; a directory is refused on standard error instead.
TEST(TuskVol, CheckReportsTruncatedAndCorruptedVolumes) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  std::vector<uint8_t> truncated = DefaultVolume();
  // Cut to 200000 of the 310773 bytes a volume holds; the report must give both sizes.
  truncated.resize(200000);
  std::vector<uint8_t> corrupt_palette = DefaultVolume();
  // Byte 100 of a palette is colour 33 (100 / 3 = 33, remainder 1, so the second of red, green,
  // blue), and 200 is above the 63 a palette byte may hold.
  corrupt_palette[volume::Entry(12).offset + 100] = 200;
  std::vector<uint8_t> corrupt_stream = DefaultVolume();
  corrupt_stream[volume::Entry(17).offset + 2] = 0;  // L becomes tiny
  // A file of exactly a volume's size, so check gets past the size test and must find a fault in
  // the content, at entry 1.
  std::vector<uint8_t> garbage(volume::kVolumeSize);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  const Case cases[] = {
      {"truncated.vol", truncated, "the file is 200000 bytes, a volume is 310773"},
      {"palette.vol", corrupt_palette, "entry 12 (palette): byte 100 (colour 33, green) is 200, above 63"},
      {"stream.vol", corrupt_stream, "entry 17 (run-length picture): stream length L is"},
      {"garbage.vol", garbage, "entry 1 (run-length picture)"},
      {"empty.vol", {}, "the file is 0 bytes"},
  };
  for (const Case& c : cases) {
    WriteFile(dir / c.name, c.bytes);
    const ToolResult r = RunTuskVol(std::string("check ") + c.name, dir);
    EXPECT_EQ(r.status, 1) << c.name << " (-1 is a crash)";
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ":\n" << r.out;
    // Every report, whatever its fault, must hold the word "fault".
    EXPECT_NE(r.out.find("fault"), std::string::npos);
  }
  // A directory named like a volume: the refusal goes to standard error, not into a report.
  fs::create_directory(dir / "folder.vol");
  const ToolResult folder = RunTuskVol("check folder.vol", dir);
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("not a regular file"), std::string::npos);
}

// Extracting a volume and building the folder again must give back the very bytes extracted, for
// the default volume and for the test volume.
TEST(TuskVol, ExtractThenBuildGivesBackTheIdenticalVolume) {
  TempDir dir;
  // The default volume, and the test volume whose streams are laid out unlike the
  // encoder's: build keeps an unchanged picture's stream as found.
  WriteFile(dir / "test.vol", BuildTestVolume());
  // The default volume is read by its full path, the test volume from the temporary folder it was
  // just written to.
  const std::pair<std::string, std::vector<uint8_t>> volumes[] = {
      {(BuildPath() / "tusk.vol").string(), DefaultVolume()}, {"test.vol", BuildTestVolume()}};
  int k = 0;
  for (const auto& [path, bytes] : volumes) {
    // k gives each volume its own folder and output, since a second extract into the same folder
    // would be refused without --force.
    const std::string out = "out" + std::to_string(k);
    const std::string rebuilt = "rebuilt" + std::to_string(k++) + ".vol";
    const ToolResult x = RunTuskVol("extract '" + path + "' " + out, dir);
    ASSERT_EQ(x.status, 0) << x.err;
    // Extracted files are named by two-digit entry number and name; entry 1 also gets its
    // run-length stream as an .rle file, and volume.txt is the manifest.
    for (const char* name : {"01-panorama-left.png", "01-panorama-left.rle", "05-panorama-palette.png", "08-sprite.png",
                             "11-cycle.png", "17-still.png", "volume.txt"}) {
      EXPECT_TRUE(fs::exists(dir / out / name)) << name;
    }
    const ToolResult b = RunTuskVol("build " + out + " -o " + rebuilt, dir);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(ReadFile(dir / rebuilt), bytes) << path;
  }
}

TEST(TuskVol, ExtractWritesEachPictureInThePaletteItIsShownIn) {
  TempDir dir;
  ASSERT_EQ(RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' x", dir).status, 0);
  const std::vector<uint8_t> file = DefaultVolume();
  platform::IndexedImage image;
  std::string error;
  // The right panorama (entry 2) must carry the palette of entry 5, the palette it is shown in.
  ASSERT_TRUE(platform::ReadPngIndexed((dir / "x" / "02-panorama-right.png").string(), image, error)) << error;
  ASSERT_EQ(image.palette_rgb8.size(), 768u);
  const auto palette5 = volume::EntryBytes(file, 5);
  // Each 6-bit value v becomes (v * 255 + 31) / 63, rounding to nearest: 63 gives 16096 / 63 =
  // 255, 32 gives 8191 / 63 = 130, 0 gives 0.
  for (size_t i = 0; i < 768; ++i) EXPECT_EQ(image.palette_rgb8[i], (palette5[i] * 255 + 31) / 63) << i;
  // The cycling picture shows colours 0 and 1 as the scene holds them.
  ASSERT_TRUE(platform::ReadPngIndexed((dir / "x" / "11-cycle.png").string(), image, error)) << error;
  EXPECT_EQ(std::vector<uint8_t>(image.palette_rgb8.begin(), image.palette_rgb8.begin() + 6),
            (std::vector<uint8_t>{0, 0, 0, 243, 243, 243}));
  ASSERT_TRUE(platform::ReadPngIndexed((dir / "x" / "08-sprite.png").string(), image, error)) << error;
  // The sprite is written at its own size, not as a full 320 x 200 picture: its width times height
  // must be 6545 pixels.
  EXPECT_EQ(image.width * image.height, 6545);
}

// Editing a picture's pixels must make build encode it again; the edited volume must pass check
// and decode to the edited pixels.
TEST(TuskVol, BuildEncodesAnEditedPictureAnew) {
  TempDir dir;
  ASSERT_EQ(RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' x", dir).status, 0);
  platform::IndexedImage image;
  std::string error;
  const std::string png = (dir / "x" / "13-alternate-a.png").string();
  ASSERT_TRUE(platform::ReadPngIndexed(png, image, error));
  // Row 10 runs from index 10 * 320 = 3200 to 3519; each is set to colour 0.
  for (int x = 0; x < 320; ++x) image.indices[static_cast<size_t>(10) * 320 + x] = 0;  // a black line
  std::vector<uint8_t> palette = image.palette_rgb8;
  // resize pads a palette that was read with fewer than 256 colours with zero bytes, since
  // WritePngIndexed is given 768 bytes.
  palette.resize(768);
  ASSERT_TRUE(platform::WritePngIndexed(png, 320, 200, image.indices.data(), palette.data(), error));
  const ToolResult b = RunTuskVol("build x -o edited.vol", dir);
  ASSERT_EQ(b.status, 0) << b.err;
  const std::vector<uint8_t> edited = ReadFile(dir / "edited.vol");
  EXPECT_TRUE(volume::CheckVolume(edited, edited.size()).empty());
  // Entry 13 is decoded into a buffer of a full picture's size; the image's 64000 pixels must
  // equal the decoded bytes that follow its first four.
  std::vector<uint8_t> picture(volume::kPictureBytes);
  volume::DecodeRle(volume::EntryBytes(edited, 13), picture);
  EXPECT_TRUE(std::equal(image.indices.begin(), image.indices.end(), picture.begin() + 4));
}

// A picture whose stream cannot fit its entry's room must fail the build with status 1, saying by
// how many bytes, and leave neither the volume nor a temporary file behind.
TEST(TuskVol, BuildSaysHowManyBytesTooManyAndWritesNothing) {
  TempDir dir;
  ASSERT_EQ(RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' x", dir).status, 0);
  std::vector<uint8_t> noisy(64000);
  // Pixels computed from each index by a fixed formula; the build must refuse the encoded entry 14
  // as too large for its 5974 bytes.
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
  std::vector<uint8_t> palette(768, 0);
  std::string error;
  ASSERT_TRUE(platform::WritePngIndexed((dir / "x" / "14-alternate-b.png").string(), 320, 200, noisy.data(),
                                        palette.data(), error));
  const ToolResult b = RunTuskVol("build x -o new.vol", dir);
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(b.err.find("entry 14 (alternate-b)"), std::string::npos) << b.err;
  EXPECT_NE(b.err.find("bytes too many for its 5974"), std::string::npos) << b.err;
  EXPECT_FALSE(fs::exists(dir / "new.vol"));
  for (const auto& item : fs::directory_iterator(dir.Path())) {
    // IsTemporaryName fills pid; the value is not used here.
    long pid = 0;
    EXPECT_FALSE(platform::IsTemporaryName(item.path().filename().string(), pid)) << item.path();
  }
}

// extract and build refuse an existing output with status 1 unless --force is given; with --force
// the output is replaced.
TEST(TuskVol, NeverOverwritesWithoutForce) {
  TempDir dir;
  const std::string vol = (BuildPath() / "tusk.vol").string();
  ASSERT_EQ(RunTuskVol("extract '" + vol + "' x", dir).status, 0);
  const ToolResult again = RunTuskVol("extract '" + vol + "' x", dir);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already exists (use --force to replace it)"), std::string::npos);
  EXPECT_EQ(RunTuskVol("extract '" + vol + "' x --force", dir).status, 0);

  // A three-byte file at the output: the refused build must leave all three bytes as they were.
  WriteFile(dir / "taken.vol", {1, 2, 3});
  const ToolResult refused = RunTuskVol("build x -o taken.vol", dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("taken.vol already exists (use --force to replace it)"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(dir / "taken.vol"), (std::vector<uint8_t>{1, 2, 3}));
  const ToolResult forced = RunTuskVol("build x -o taken.vol --force", dir);
  EXPECT_EQ(forced.status, 0) << forced.err;
  // x was extracted from the default volume, so the forced build gives it back in full.
  EXPECT_EQ(ReadFile(dir / "taken.vol"), DefaultVolume());
}

TEST(TuskVol, AVolumeNamedAsLongAsTheFileSystemTakesIsBuilt) {
  TempDir dir;
  ASSERT_EQ(RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' x", dir).status, 0);
  // A temporary name of the form .NAME.tusk-PID-N.part made from this name would be over 255
  // bytes; the test holds build to write the volume all the same.
  const std::string name = std::string(251, 'v') + ".vol";  // 255 bytes, the most a name may have
  const ToolResult r = RunTuskVol("build x -o " + name, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / name), DefaultVolume());
}

// A palette holding each 6-bit value from 0 to 63 must come back unchanged through PNG and build,
// so the 8-bit values written for any two 6-bit values must differ.
TEST(TuskVol, PaletteSwatchesKeepEverySixBitValue) {
  TempDir dir;
  std::vector<uint8_t> file = BuildTestVolume();
  // i % 64 runs 0..63 twelve times over the 768 bytes of entry 3.
  for (uint32_t i = 0; i < 768; ++i) file[volume::Entry(3).offset + i] = static_cast<uint8_t>(i % 64);
  WriteFile(dir / "v.vol", file);
  ASSERT_EQ(RunTuskVol("extract v.vol x", dir).status, 0);
  ASSERT_EQ(RunTuskVol("build x -o w.vol", dir).status, 0);
  EXPECT_EQ(ReadFile(dir / "w.vol"), file);
}

TEST(TuskVol, BuildReportsABadManifestOrPicture) {
  TempDir dir;
  ASSERT_EQ(RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' x", dir).status, 0);
  std::vector<uint8_t> manifest = ReadFile(dir / "x" / "volume.txt");
  std::string text(manifest.begin(), manifest.end());
  // Keeps the manifest up to entry 3's line, then replaces that line and drops every line after
  // it; the build must stop at the header value it cannot read.
  const std::string broken = text.substr(0, text.find("\n3 ")) + "\n3 x.png header=zz\n";
  WriteFile(dir / "x" / "volume.txt", std::vector<uint8_t>(broken.begin(), broken.end()));
  ToolResult r = RunTuskVol("build x -o a.vol", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read \"header=zz\""), std::string::npos) << r.err;
  // The manifest is put back, so in the second build only the picture is wrong.
  WriteFile(dir / "x" / "volume.txt", manifest);
  std::vector<uint8_t> small(10 * 10);
  std::vector<uint8_t> palette(768);
  std::string error;
  // A 10 x 10 picture where the closing picture's 320 x 200 belongs must be refused, naming entry
  // 4 and both sizes.
  ASSERT_TRUE(
      platform::WritePngIndexed((dir / "x" / "04-closing.png").string(), 10, 10, small.data(), palette.data(), error));
  r = RunTuskVol("build x -o a.vol", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("entry 4 (closing):"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("is 10 x 10, a picture is 320 x 200"), std::string::npos) << r.err;
}

TEST(TuskVol, BuildRefusesAManifestThatNamesAnEntryTwice) {
  // The later line must not win, nor the earlier: whichever file was meant, the
  // manifest is wrong, and nothing is built.
  TempDir dir;
  ASSERT_EQ(RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' x", dir).status, 0);
  const std::vector<uint8_t> manifest = ReadFile(dir / "x" / "volume.txt");
  std::string text(manifest.begin(), manifest.end());
  const auto lines = std::count(text.begin(), text.end(), '\n');
  struct Case {
    const char* again;  // the line added at the end
    const char* said;
  };
  const Case cases[] = {
      {"3 05-panorama-palette.png", "entry 3 is named twice"},  // another palette's file
      {"3 03-closing-palette.png", "entry 3 is named twice"},   // the same file again
      {"17 17-still.png header=4001c800 palette=12", "entry 17 is named twice"},
  };
  for (const Case& c : cases) {
    const std::string twice = text + c.again + "\n";
    WriteFile(dir / "x" / "volume.txt", std::vector<uint8_t>(twice.begin(), twice.end()));
    const ToolResult r = RunTuskVol("build x -o a.vol", dir);
    EXPECT_EQ(r.status, 1) << c.again;
    EXPECT_NE(r.err.find("line " + std::to_string(lines + 1) + ": " + c.said), std::string::npos) << r.err;
    // Checked after each case: no case may leave a.vol behind for the next one.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.vol")) << c.again << ": nothing is written";
  }
}

// What may stand where tusk-vol writes, other than a regular file.
struct InTheWay {
  // The kind of thing, as given in the trace of each failure.
  const char* name;
  // The words the refusal must use for it.
  const char* said;
  // Makes the thing at the given path; the link case makes the file it names as well.
  void (*make)(const fs::path& path);
};

// Three things other than a regular file: a directory, a named pipe, and a symbolic link to a
// file.
constexpr InTheWay kInTheWay[] = {
    {"directory", "a directory", [](const fs::path& p) { fs::create_directory(p); }},
    {"named pipe", "a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    {"link to a file elsewhere", "a symbolic link",
     [](const fs::path& p) {
       // The link names a file beside it, so a test can check that file keeps its four bytes.
       WriteFile(p.parent_path() / "elsewhere.txt", {'k', 'e', 'p', 't'});
       fs::create_symlink("elsewhere.txt", p);
     }},
};

// A temporary file of the programs (".NAME.tusk-PID-N.part").
bool IsTemporary(const fs::path& path) {
  long pid = 0;
  return platform::IsTemporaryName(path.filename().string(), pid);
}

// For each output of extract and build and each thing in the way, a forced run must fail with
// status 1, name the thing in its message, leave it as it was and write nothing beside it.
TEST(TuskVol, NeverReplacesWhatIsNotARegularFileEvenWithForce) {
  struct Command {
    const char* args;
    const char* place;   // the output in the way
    bool follows_links;  // build writes through a link (BuildWritesThroughALinkWithForce)
  };
  // Two places inside extract's folder, and build's output at the top of the temporary folder.
  const Command commands[] = {{"extract v.vol x --force", "x/04-closing.png", false},
                              {"extract v.vol x --force", "x/volume.txt", false},
                              {"build art -o out.vol --force", "out.vol", true}};
  for (const Command& command : commands) {
    for (const InTheWay& way : kInTheWay) {
      // A link in the folder extract writes is replaced (see below), and build writes
      // through one (BuildWritesThroughALinkWithForce); elsewhere it stays.
      if (std::string(way.said) == "a symbolic link" &&
          (command.follows_links || std::string(command.args).rfind("extract", 0) == 0)) {
        continue;
      }
      SCOPED_TRACE(std::string(command.args) + " with " + way.name + " at " + command.place);
      // A fresh folder for each pair, so nothing one run leaves can change the next.
      TempDir dir;
      WriteFile(dir / "v.vol", BuildTestVolume());
      // art is what build reads; for extract, x is made only below, to hold the thing in the way.
      ASSERT_EQ(RunTuskVol("extract v.vol art", dir).status, 0);
      fs::create_directories((dir / command.place).parent_path());
      way.make(dir / command.place);
      // symlink_status does not follow links, so the type of the thing itself is recorded and
      // compared after the run.
      const fs::file_type type = fs::symlink_status(dir / command.place).type();
      const ToolResult r = RunTuskVol(command.args, dir);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(
          r.err.find(std::string(command.place) + " is " + way.said + ", not a regular file; it is never replaced"),
          std::string::npos)
          << r.err;
      EXPECT_EQ(fs::symlink_status(dir / command.place).type(), type);
      if (fs::exists(dir / (fs::path(command.place).parent_path() / "elsewhere.txt"))) {
        EXPECT_EQ(ReadFile(dir / (fs::path(command.place).parent_path() / "elsewhere.txt")),
                  (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
      }
      // Refused before anything is written: nothing beside what was in the way.
      if (fs::path(command.place).has_parent_path()) {
        for (const auto& entry : fs::directory_iterator((dir / command.place).parent_path())) {
          const std::string name = entry.path().filename().string();
          EXPECT_TRUE(name == fs::path(command.place).filename() || name == "elsewhere.txt") << name;
        }
      } else {
        for (const auto& entry : fs::directory_iterator(dir.Path()))
          EXPECT_FALSE(IsTemporary(entry.path())) << entry.path();
      }
    }
  }
}

// build -o through a symbolic link: with --force the regular file it names is
// replaced (or made, where it names nothing yet) and the link stays; without, it is an
// existing file. A link to a directory or a device, or one in a circle, is refused.
TEST(TuskVol, BuildWritesThroughALinkWithForce) {
  // The links below are relative, so each is resolved from the folder that holds it.
  TempDir dir;
  ASSERT_EQ(RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' art", dir).status, 0);
  fs::create_directory(dir / "real");
  const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
  WriteFile(dir / "real" / "old.vol", kept);
  fs::create_symlink("real/old.vol", dir / "to-file.vol");
  // A link to a link: build follows both to real/old.vol.
  fs::create_symlink("to-file.vol", dir / "to-link.vol");
  fs::create_symlink("real/new.vol", dir / "to-nothing.vol");

  // Without --force, a link that leads to an existing file is an existing output, and the file it
  // leads to keeps its bytes.
  ToolResult r = RunTuskVol("build art -o to-link.vol", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tusk-vol build: to-link.vol already exists (use --force to replace it)\n");
  EXPECT_EQ(ReadFile(dir / "real" / "old.vol"), kept);
  r = RunTuskVol("build art -o to-link.vol --force", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "real" / "old.vol"), DefaultVolume());
  // Both links keep their targets: the volume was written into real/old.vol, not in place of a
  // link.
  EXPECT_EQ(fs::read_symlink(dir / "to-link.vol"), "to-file.vol");
  EXPECT_EQ(fs::read_symlink(dir / "to-file.vol"), "real/old.vol");
  // A link naming a file that does not exist yet: with --force the file is made where it points.
  r = RunTuskVol("build art -o to-nothing.vol --force", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "real" / "new.vol"), DefaultVolume());
  EXPECT_EQ(fs::read_symlink(dir / "to-nothing.vol"), "real/new.vol");
  // No temporary file may stay either beside the links or beside the files they lead to.
  for (const fs::path& folder : {dir.Path(), dir / "real"}) {
    for (const auto& entry : fs::directory_iterator(folder)) EXPECT_FALSE(IsTemporary(entry.path())) << entry.path();
  }

  // A link to a directory, one to a device, and two links naming each other.
  fs::create_symlink("real", dir / "to-dir.vol");
  fs::create_symlink("/dev/null", dir / "to-device.vol");
  fs::create_symlink("loop-b.vol", dir / "loop-a.vol");
  fs::create_symlink("loop-a.vol", dir / "loop-b.vol");
  const std::pair<const char*, std::string> refused[] = {
      {"to-dir.vol", "to-dir.vol is a symbolic link to a directory, not a regular file; it is never replaced"},
      {"to-device.vol", "to-device.vol is a symbolic link to a device, not a regular file; it is never replaced"},
      {"loop-a.vol", std::string("cannot write loop-a.vol: ") + std::strerror(ELOOP)},
  };
  for (const auto& [name, said] : refused) {
    r = RunTuskVol("build art -o " + std::string(name) + " --force", dir);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, "tusk-vol build: " + said + "\n");
  }
  // Only the two volumes written through links: nothing else was made where they go.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 2);
}

TEST(TuskVol, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  struct Case {
    const char* pipe;  // made a named pipe (after extracting into art/)
    const char* args;
    const char* says;
  };
  // A named pipe with no writer would hold a program that opened it for good.
  const Case cases[] = {
      {"p.vol", "check p.vol", "tusk-vol: p.vol is not a regular file\n"},
      {"p.vol", "list p.vol", "tusk-vol: p.vol is not a regular file\n"},
      {"p.vol", "extract p.vol x", "tusk-vol: p.vol is not a regular file\n"},
      {"art/04-closing.png", "build art -o n.vol",
       "tusk-vol build: cannot open art/04-closing.png: not a regular file\n"},
      {"art/volume.txt", "build art -o n.vol", "tusk-vol build: art/volume.txt is not a regular file\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "v.vol", BuildTestVolume());
    ASSERT_EQ(RunTuskVol("extract v.vol art", dir).status, 0);
    // The extracted file at that place is removed first, since mkfifo fails on an existing path;
    // for p.vol there is none to remove.
    fs::remove(dir / c.pipe);
    ASSERT_EQ(::mkfifo((dir / c.pipe).c_str(), 0644), 0);
    const ToolResult r = RunTuskVol(c.args, dir);
    EXPECT_EQ(r.status, 1) << c.args;
    // The whole message is compared: list, check and extract say "tusk-vol:", while build names
    // its command and, for a picture, says it cannot open it.
    EXPECT_EQ(r.err, c.says) << c.args;
    // A build refused on its input must not make the volume.
    EXPECT_FALSE(fs::exists(dir / "n.vol"));
  }
}

TEST(TuskVol, TheManifestNamesOnlyFilesInItsDirectory) {
  TempDir dir;
  WriteFile(dir / "v.vol", BuildTestVolume());
  ASSERT_EQ(RunTuskVol("extract v.vol art", dir).status, 0);
  const std::vector<uint8_t> manifest = ReadFile(dir / "art" / "volume.txt");
  const std::string text(manifest.begin(), manifest.end());
  // The closing picture's line (line 6), its file or its stream named elsewhere; a
  // copy of the file there would build as well, so only the name is refused.
  fs::copy_file(dir / "art" / "04-closing.png", dir / "outside.png");
  const std::pair<const char*, const char*> lines[] = {
      {"4 ../outside.png header=4001c800 palette=3", "\"../outside.png\""},
      {"4 /etc/passwd", "\"/etc/passwd\""},
      {"4 04-closing.png stream=../v.vol", "\"../v.vol\""},
      {"4 ..", "\"..\""},
  };
  for (const auto& [line, named] : lines) {
    // at is the start of entry 4's line, just past the newline before it.
    const size_t at = text.find("\n4 ") + 1;
    // Searching for the newline from at keeps the newline that ends the replaced line, so the
    // lines after it stay as they were.
    const std::string edited = text.substr(0, at) + line + text.substr(text.find('\n', at));
    WriteFile(dir / "art" / "volume.txt", std::vector<uint8_t>(edited.begin(), edited.end()));
    const ToolResult r = RunTuskVol("build art -o n.vol", dir);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_EQ(r.err, std::string("tusk-vol build: art/volume.txt: line 6: ") + named +
                         " is not the name of a file in the directory\n")
        << line;
    // Refused on the name, before the volume is written.
    EXPECT_FALSE(fs::exists(dir / "n.vol"));
  }
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::vector<uint8_t>> FolderContents(const fs::path& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  // directory_iterator is not recursive, so only the folder's own entries are read.
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

TEST(TuskVol, ExtractIsAllOrNothingOnAFullDisk) {
  TempDir dir;
  // A file size limit fails every write past it, as a full disk does: the default
  // volume's first pictures fit, its closing picture does not.
  const std::string limited = "trap '' XFSZ; ulimit -f 24; '" + (BuildPath() / "tusk-vol").string() + "' extract '" +
                              (BuildPath() / "tusk.vol").string() + "' ";
  // Into a new folder: none of it is there afterwards.
  ToolResult r = RunCommandIn(dir, limited + "x");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tusk-vol extract: cannot write x/"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "x"));
  // Over an earlier extract (with a file of the user's own beside it): that extract,
  // and the user's file, exactly as they were.
  WriteFile(dir / "v.vol", BuildTestVolume());
  ASSERT_EQ(RunTuskVol("extract v.vol y", dir).status, 0);
  WriteFile(dir / "y" / "notes.txt", {'m', 'i', 'n', 'e'});
  const auto before = FolderContents(dir / "y");
  // A forced extract over y that fails: y must keep its earlier files and notes.txt.
  r = RunCommandIn(dir, limited + "y --force");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(FolderContents(dir / "y") == before) << "the folder as it was";
  // And nothing of the attempt is left beside it.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "y" || name == "v.vol") << "left over: " << name;
  }
  // Done in full, the files of the user's own stay.
  ASSERT_EQ(RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' y --force", dir).status, 0);
  EXPECT_EQ(ReadFile(dir / "y" / "notes.txt"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(FolderContents(dir / "y") == before);
}

TEST(TuskVol, AnUnreachableFileIsReportedWithTheRealReason) {
  TempDir dir;
  // A link naming itself: opening it fails with ELOOP.
  fs::create_symlink("loop", dir / "loop");
  const std::string loop = std::strerror(ELOOP);
  const std::pair<const char*, std::string> cases[] = {
      {"list loop", "tusk-vol: cannot open loop: " + loop},
      {"check loop", "tusk-vol: cannot open loop: " + loop},
      {"extract loop x", "tusk-vol: cannot open loop: " + loop},
      {"build loop -o x.vol", "tusk-vol build: cannot open loop/volume.txt: " + loop},
  };
  for (const auto& [line, said] : cases) {
    const ToolResult r = RunTuskVol(line, dir);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_EQ(r.err, said + "\n") << line;
  }
  // The refusal below relies on permissions, which root passes.
  if (::geteuid() == 0) GTEST_SKIP() << "run as root, every folder can be read";
  fs::create_directory(dir / "closed");
  WriteFile(dir / "closed" / "v.vol", BuildTestVolume());
  // With no permission on the folder, opening a file inside it fails with EACCES.
  fs::permissions(dir / "closed", fs::perms::none);
  const ToolResult r = RunTuskVol("list closed/v.vol", dir);
  // Put back straight after the run, before any check, so the folder can be entered again whatever
  // the result.
  fs::permissions(dir / "closed", fs::perms::owner_all);
  EXPECT_EQ(r.err, "tusk-vol: cannot open closed/v.vol: " + std::string(std::strerror(EACCES)) + "\n");
}

TEST(TuskVol, BuildNeverWritesOverOneOfItsInputs) {
  TempDir dir;
  WriteFile(dir / "v.vol", BuildTestVolume());
  ASSERT_EQ(RunTuskVol("extract v.vol art", dir).status, 0);
  fs::create_symlink("art/volume.txt", dir / "link.vol");
  for (const char* output :
       {"art/04-closing.png", "art/volume.txt", "art/01-panorama-left.rle", "art/../art/07-reveal.png", "link.vol"}) {
    const fs::path named = dir / output;
    const std::vector<uint8_t> before = ReadFile(named);
    const ToolResult r = RunTuskVol(std::string("build art -o ") + output + " --force", dir);
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_NE(r.err.find("one of the files it is built from"), std::string::npos) << r.err;
    // The named file keeps every byte it had.
    EXPECT_EQ(ReadFile(named), before) << output << " untouched";
  }
}

TEST(TuskVol, ExtractReplacesLinksInItsFolderNeverWhatTheyName) {
  TempDir dir;
  WriteFile(dir / "v.vol", BuildTestVolume());
  ASSERT_EQ(RunTuskVol("extract v.vol x", dir).status, 0);
  WriteFile(dir / "outside.txt", {'k', 'e', 'p', 't'});
  fs::remove(dir / "x" / "04-closing.png");
  // A link inside the extract folder naming a file outside it.
  fs::create_symlink("../outside.txt", dir / "x" / "04-closing.png");
  // Without --force a link is in the way like a file.
  EXPECT_EQ(RunTuskVol("extract v.vol x", dir).status, 1);
  const ToolResult r = RunTuskVol("extract v.vol x --force", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // symlink_status does not follow links, so a regular file here means the link itself was
  // replaced.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "x" / "04-closing.png")));
  // The file the link named keeps its bytes.
  EXPECT_EQ(ReadFile(dir / "outside.txt"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

TEST(TuskVol, AFolderWithoutItsManifestIsSaidWithWhatItShouldHoldAndHowToGetOne) {
  TempDir dir;
  fs::create_directory(dir / "src");
  WriteFile(dir / "src" / "picture.png", {1, 2, 3});
  WriteFile(dir / "a-file", {1, 2, 3});
  // The tail of every message; the folder's name and "makes one from a volume)" complete it, as in
  // "(tusk-vol extract VOLUME src makes one from a volume)".
  const std::string holds =
      ": a folder to build a volume from holds the manifest volume.txt and the PNG files it names, as tusk-vol "
      "extract writes them (tusk-vol extract VOLUME ";
  const std::pair<const char*, const char*> cases[] = {
      {"src", "src holds no volume.txt"}, {"nope", "there is no folder nope"}, {"a-file", "a-file is not a folder"}};
  for (const auto& [folder, said] : cases) {
    const ToolResult r = RunTuskVol(std::string("build ") + folder + " -o a.vol", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("tusk-vol build: ") + said + holds + folder + " makes one from a volume)\n");
  }
  // None of the three refusals may make the volume.
  EXPECT_FALSE(fs::exists(dir / "a.vol"));
}

}  // namespace
}  // namespace tusk::testing
