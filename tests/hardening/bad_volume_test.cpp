// The built program over whatever stands in the data volume's place, end to end,
// headless: it never crashes or hangs, the show's own output stays byte for byte, and
// standard error says what is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "support/bad_volumes.h"
#include "support/test_support.h"
#include "volume/volume_check.h"
#include "volume/volume_directory.h"

namespace tusk::hardening {
namespace {

namespace fs = std::filesystem;
namespace vol = volume;

const std::vector<std::string> kHeadless = {"--display=headless"};
constexpr char kOpenFailure[] = "Can't find Tusk.Vol ...\r\n\r\nRestart your fucking computer ...\r\n";

struct OpenCase {
  const char* name;
  std::function<void(const fs::path& volume)> make;
  const char* reason;
  bool nothing_there = false;
};

class VolumeThatCannotBeOpened : public ::testing::TestWithParam<OpenCase> {};

TEST_P(VolumeThatCannotBeOpened, EndsWithTheOpenFailureAndSaysWhy) {
  testing::TempDir dir;
  GetParam().make(dir / "tusk.vol");
  // A copy of the program alone, so that no volume beside it is found instead.
  RunOptions options;
  options.program = testing::LoneTusk(dir);
  // A hang at the opening (a pipe with no writer) would keep the test from ending.
  const RunResult r = RunTusk(dir, kHeadless, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kStartUpMessages) + kOpenFailure);
  const std::string said = std::string("tusk: cannot open tusk.vol: ") + GetParam().reason + "\n";
  if (GetParam().nothing_there) {
    // Nothing of the name anywhere: where it was looked for follows.
    if (testing::InstalledDataHas("tusk.vol")) GTEST_SKIP() << "an installed tusk.vol would be found";
    EXPECT_EQ(r.err.rfind(said + "tusk: no tusk.vol in the current folder, ", 0), 0u) << r.err;
  } else {
    EXPECT_EQ(r.err, said);
  }
}

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeThatCannotBeOpened,
    ::testing::Values(
        OpenCase{"Missing", [](const fs::path&) {}, "No such file or directory", true},
        OpenCase{"Directory", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
        // A named pipe with no writer must not hold the program at its opening.
        OpenCase{"NamedPipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "not a regular file"},
        OpenCase{"LinkToADevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        OpenCase{"DanglingLink", [](const fs::path& p) { fs::create_symlink("nowhere.vol", p); },
                 "No such file or directory"}),
    [](const ::testing::TestParamInfo<OpenCase>& param) { return std::string(param.param.name); });

TEST(VolumeThatCannotBeOpened, ADataDirectoryThatIsMissingOrAFileSaysWhy) {
  testing::TempDir dir;
  testing::WriteFile(dir / "plain", {1, 2, 3});
  const struct {
    const char* data;
    const char* note;
  } cases[] = {
      {"absent", "tusk: cannot open absent/tusk.vol: No such file or directory\n"},
      {"plain", "tusk: cannot open plain/tusk.vol: Not a directory\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunTusk(dir, {"--display=headless", "--data", c.data});
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.status, 1) << c.data;
    EXPECT_EQ(r.out, std::string(kStartUpMessages) + kOpenFailure) << c.data;
    EXPECT_EQ(r.err, c.note);
  }
}

TEST(VolumeThatCannotBeOpened, UnreadableEndsWithTheOpenFailureAndSaysWhy) {
  testing::TempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  testing::WriteFile(dir / "tusk.vol", testing::BuildTestVolume());
  ASSERT_EQ(::chmod((dir / "tusk.vol").c_str(), 0), 0);
  RunOptions options;
  // Permission bits do not stop root, so as root the program runs as nobody.
  options.unprivileged = ::geteuid() == 0;
  if (options.unprivileged) {
    const RunResult probe = RunTusk(dir, {"--version"}, options);
    if (!probe.exited || probe.status != 0) {
      GTEST_SKIP() << "the program cannot be run as an unprivileged user here (" << Describe(probe) << ")";
    }
  }
  const RunResult r = RunTusk(dir, kHeadless, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kStartUpMessages) + kOpenFailure);
  EXPECT_EQ(r.err, "tusk: cannot open tusk.vol: Permission denied\n");
}

struct LengthCase {
  std::string name;
  uint32_t bytes;
};

std::vector<LengthCase> Lengths() {
  std::vector<LengthCase> cases{{"Empty", 0}};
  for (int entry = 2; entry <= vol::kEntryCount; ++entry) {
    cases.push_back({"AtEntry" + std::to_string(entry), vol::Entry(entry).offset});
  }
  for (int entry = 1; entry <= vol::kEntryCount; ++entry) {
    cases.push_back({"InsideEntry" + std::to_string(entry), vol::Entry(entry).offset + vol::Entry(entry).size / 2});
  }
  cases.push_back({"Whole", vol::kVolumeSize});
  cases.push_back({"Longer", vol::kVolumeSize + 4096});
  return cases;
}

class VolumeOfAnyLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(VolumeOfAnyLength, ShowPlaysToItsEndAndNotesWhatIsMissing) {
  testing::TempDir dir;
  std::vector<uint8_t> file = testing::BuildTestVolume();
  file.resize(GetParam().bytes, 0x5C);
  testing::WriteFile(dir / "tusk.vol", file);
  const RunResult r = RunTusk(dir, kHeadless);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUpMessages);
  // Pictures cut by the end of the file are covered by the one note on its length.
  const std::string note = LengthNote("tusk.vol", GetParam().bytes);
  EXPECT_EQ(r.err, note.empty() ? "" : "tusk: " + note + "\n");
}

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Files, VolumeOfAnyLength, ::testing::ValuesIn(Lengths()),
                         [](const ::testing::TestParamInfo<LengthCase>& param) { return param.param.name; });

TEST(VolumeOfAnyLength, OneLargerThan4GiBPlaysLikeAnyLongerOne) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tusk.vol", testing::BuildTestVolume());
  // Sparse: the file takes no room beyond the test volume's.
  constexpr uint64_t kBytes = (uint64_t{5} << 30) + 7;
  fs::resize_file(dir / "tusk.vol", kBytes);
  const RunResult r = RunTusk(dir, kHeadless);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUpMessages);
  EXPECT_EQ(r.err, "tusk: " + LengthNote("tusk.vol", kBytes) + "\n");
}

class VolumeWithBrokenPictures : public ::testing::TestWithParam<RleFault> {};

TEST_P(VolumeWithBrokenPictures, ShowPlaysToItsEndAndNotesEachBrokenPicture) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tusk.vol", VolumeWithBrokenRle(GetParam()));
  const RunResult r = RunTusk(dir, kHeadless);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUpMessages);
  // The show loads every run-length picture; each gets its note, once.
  std::multiset<std::string> expected;
  for (const int entry : kRleEntries) expected.insert("tusk: " + BrokenRleNote("tusk.vol", entry, GetParam()));
  const std::vector<std::string> lines = Lines(r.err);
  EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), expected) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, VolumeWithBrokenPictures, ::testing::ValuesIn(kRleFaults),
                         [](const ::testing::TestParamInfo<RleFault>& param) { return FaultName(param.param); });

// Whole files of the right length with contents nobody planned for: every palette,
// picture, sprite head and stream whatever the bytes say.
struct ContentCase {
  const char* name;
  void (*mutate)(std::vector<uint8_t>& file);
};

void SetSpriteHead(std::vector<uint8_t>& file, int16_t width, int16_t height) {
  const uint32_t at = vol::Entry(8).offset;
  const auto w = static_cast<uint16_t>(width);
  const auto h = static_cast<uint16_t>(height);
  file[at] = static_cast<uint8_t>(w & 0xFF);
  file[at + 1] = static_cast<uint8_t>(w >> 8);
  file[at + 2] = static_cast<uint8_t>(h & 0xFF);
  file[at + 3] = static_cast<uint8_t>(h >> 8);
}

constexpr ContentCase kContents[] = {
    {"AllZero", [](std::vector<uint8_t>& f) { std::fill(f.begin(), f.end(), uint8_t{0}); }},
    {"AllOnes", [](std::vector<uint8_t>& f) { std::fill(f.begin(), f.end(), uint8_t{0xFF}); }},
    {"RandomBytes",
     [](std::vector<uint8_t>& f) {
       uint32_t x = 2463534242u;  // xorshift: the same bytes on every run
       for (uint8_t& b : f) {
         x ^= x << 13;
         x ^= x >> 17;
         x ^= x << 5;
         b = static_cast<uint8_t>(x >> 24);
       }
     }},
    {"SpriteHeadClaimsMoreThanItsEntry", [](std::vector<uint8_t>& f) { SetSpriteHead(f, 32767, 32767); }},
    {"SpriteTallerThanTheScreen", [](std::vector<uint8_t>& f) { SetSpriteHead(f, 20, 327); }},
    {"SpriteWiderThanTheScreen", [](std::vector<uint8_t>& f) { SetSpriteHead(f, 650, 10); }},
    {"SpriteOfNegativeSize", [](std::vector<uint8_t>& f) { SetSpriteHead(f, -85, -77); }},
    {"SpriteOfNoWidth", [](std::vector<uint8_t>& f) { SetSpriteHead(f, 0, 77); }},
};

class VolumeWithOddContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(VolumeWithOddContent, ShowPlaysToItsEndAndNotesOnlyEntries) {
  testing::TempDir dir;
  std::vector<uint8_t> file = testing::BuildTestVolume();
  GetParam().mutate(file);
  testing::WriteFile(dir / "tusk.vol", file);
  const RunResult r = RunTusk(dir, kHeadless);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUpMessages);
  // Notes about entries, nothing else: no sanitizer report, no stray output.
  for (const std::string& line : Lines(r.err)) EXPECT_EQ(line.rfind("tusk: tusk.vol, entry ", 0), 0u) << line;
}

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Files, VolumeWithOddContent, ::testing::ValuesIn(kContents),
                         [](const ::testing::TestParamInfo<ContentCase>& param) {
                           return std::string(param.param.name);
                         });

// Palette bytes above 63 are used by their low 6 bits, the show unchanged; each
// palette entry holding any is noted once, in the words of tusk-vol check.
struct PaletteCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint8_t>> bytes;  // (byte of the volume, value)
};

const PaletteCase kPalettes[] = {
    {"Sound", {}},
    {"OneByte", {{vol::Entry(5).offset + 4, 70}}},
    {"ManyInOneEntry",
     {{vol::Entry(10).offset, 0xFF}, {vol::Entry(10).offset + 767, 64}, {vol::Entry(10).offset + 9, 200}}},
    {"InEveryPalette",
     {{vol::Entry(3).offset, 64},
      {vol::Entry(5).offset + 1, 65},
      {vol::Entry(6).offset + 2, 127},
      {vol::Entry(9).offset + 3, 128},
      {vol::Entry(10).offset + 4, 192},
      {vol::Entry(12).offset + 5, 254},
      {vol::Entry(16).offset + 6, 255}}},
};

class VolumeWithPaletteBytesAbove63 : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(VolumeWithPaletteBytesAbove63, ShowPlaysUnchangedAndEachEntryIsNotedOnceInCheckWords) {
  testing::TempDir dir;
  std::vector<uint8_t> file = testing::BuildTestVolume();
  for (const auto& [at, value] : GetParam().bytes) file[at] = value;
  testing::WriteFile(dir / "tusk.vol", file);
  const RunResult r = RunTusk(dir, kHeadless);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUpMessages);
  // What tusk-vol check finds, entry by entry, and nothing else.
  std::multiset<std::string> expected;
  for (const std::string& fault : vol::CheckVolume(file, file.size())) {
    const size_t palette = fault.find(" (palette): ");
    ASSERT_NE(palette, std::string::npos) << fault;
    expected.insert("tusk: tusk.vol, " + fault.substr(0, palette) + ": " + fault.substr(palette + 12));
  }
  // One for each entry the bytes were set in.
  std::set<int> entries;
  for (const auto& [at, value] : GetParam().bytes) {
    for (int entry = 1; entry <= vol::kEntryCount; ++entry) {
      if (at >= vol::Entry(entry).offset && at < vol::Entry(entry).offset + vol::Entry(entry).size)
        entries.insert(entry);
    }
  }
  EXPECT_EQ(expected.size(), entries.size());
  const std::vector<std::string> lines = Lines(r.err);
  EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), expected) << r.err;
}

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Palettes, VolumeWithPaletteBytesAbove63, ::testing::ValuesIn(kPalettes),
                         [](const ::testing::TestParamInfo<PaletteCase>& param) {
                           return std::string(param.param.name);
                         });

// A sprite whose head does not fit its entry is drawn as the head says (the scene
// tests hold how), the show's output is unchanged, and one note says what is wrong,
// in the words of tusk-vol check.
struct SpriteHeadCase {
  const char* name;
  int16_t width;
  int16_t height;
  const char* note;  // after "tusk: tusk.vol, entry 8: "; empty for a sound head
};

constexpr SpriteHeadCase kSpriteHeads[] = {
    {"Sound", 85, 77, ""},
    {"NoWidth", 0, 77, "sprite head gives 0 x 77, both must be at least 1"},
    {"NoHeight", 85, 0, "sprite head gives 85 x 0, both must be at least 1"},
    {"Negative", -85, -77, "sprite head gives -85 x -77, both must be at least 1"},
    {"ClaimsMore", 32767, 32767, "sprite head gives 32767 x 32767 = 1073676289 pixels, the entry holds 6545"},
    {"TallerThanTheScreen", 20, 327, "sprite head gives 20 x 327 = 6540 pixels, the entry holds 6545"},
    {"WiderThanTheScreen", 650, 10, "sprite head gives 650 x 10 = 6500 pixels, the entry holds 6545"},
    {"ClaimsLess", 10, 10, "sprite head gives 10 x 10 = 100 pixels, the entry holds 6545"},
};

class VolumeWithABadSpriteHead : public ::testing::TestWithParam<SpriteHeadCase> {};

TEST_P(VolumeWithABadSpriteHead, ShowPlaysUnchangedAndTheHeadIsNotedOnce) {
  const SpriteHeadCase& c = GetParam();
  testing::TempDir dir;
  std::vector<uint8_t> file = testing::BuildTestVolume();
  SetSpriteHead(file, c.width, c.height);
  testing::WriteFile(dir / "tusk.vol", file);
  const RunResult r = RunTusk(dir, kHeadless);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUpMessages);
  EXPECT_EQ(r.err, *c.note == '\0' ? std::string() : std::string("tusk: tusk.vol, entry 8: ") + c.note + "\n");
}

void PrintTo(const SpriteHeadCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Heads, VolumeWithABadSpriteHead, ::testing::ValuesIn(kSpriteHeads),
                         [](const ::testing::TestParamInfo<SpriteHeadCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tusk::hardening
