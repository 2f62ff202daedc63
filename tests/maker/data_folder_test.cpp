// tusk --data DIR over a folder tusk-vol extract made: built as tusk-vol build builds
// it, with its refusals in its words, and played as the volume built from it plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/file_read.h"
#include "show/show_trace.h"
#include "support/test_support.h"
#include "volume_folder/folder_build.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;

// The program path is wrapped in single quotes so the shell takes it as one word; args are passed
// unquoted and split by the shell.
RunResult Run(const TempDir& dir, const std::string& program, const std::string& args) {
  return RunCommandIn(dir, "'" + program + "' " + args);
}
RunResult Tusk(const TempDir& dir, const std::string& args) { return Run(dir, TuskBinary(), args); }
RunResult TuskVol(const TempDir& dir, const std::string& args) {
  return Run(dir, (fs::path(BuildDir()) / "tusk-vol").string(), args);
}

// The default volume extracted to DIR/art.
void ExtractDefault(const TempDir& dir) {
  // The volume is unpacked into "art" within dir, which is the folder every test later hands to
  // --data art.
  const RunResult r = TuskVol(dir, "extract '" + (fs::path(BuildDir()) / "tusk.vol").string() + "' art");
  ASSERT_EQ(r.status, 0) << r.err;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the file's bytes unchanged; the binary mode keeps newline bytes as they are, and a file
  // that will not open yields "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DataFolder, AnExtractOfTheDefaultVolumeBuildsItAndPlaysTheCommittedTrace) {
  TempDir dir;
  ExtractDefault(dir);
  volume_folder::Manifest manifest;
  volume_folder::FolderVolume built;
  std::string error;
  ASSERT_TRUE(volume_folder::ReadFolderManifest(dir / "art", manifest, error)) << error;
  ASSERT_TRUE(
      volume_folder::BuildFolderVolume(dir / "art", manifest, volume_folder::Palettes::FromSwatches, built, error))
      << error;
  // Building the extract reproduces the default volume byte for byte.
  EXPECT_EQ(built.bytes, ReadFile(fs::path(BuildDir()) / "tusk.vol"));
  machine::MemoryFiles files;
  files.Put("tusk.vol", built.bytes);
  // An empty difference means the show from the rebuilt volume traces exactly as the committed
  // golden trace.
  EXPECT_EQ(app::TraceDifference(ReadText(TUSK_GOLDEN_TRACE), app::TraceShow({files, "tusk.vol"})), "");
}

TEST(DataFolder, AFolderPlaysAsTheVolumeBuiltFromItDoes) {
  TempDir dir;
  ExtractDefault(dir);
  fs::create_directory(dir / "vol");
  // vol is created first because build writes its output into vol/tusk.vol.
  ASSERT_EQ(TuskVol(dir, "build art -o vol/tusk.vol").status, 0);
  const RunResult folder_scenes = Tusk(dir, "--data art --scenes");
  const RunResult volume_scenes = Tusk(dir, "--data vol --scenes");
  EXPECT_EQ(folder_scenes.status, 0) << folder_scenes.err;
  EXPECT_EQ(folder_scenes.err, "");
  EXPECT_EQ(folder_scenes.out, volume_scenes.out);
  // The rocket's picture, from each.
  const RunResult a = Tusk(dir, "--data art --screenshot 0:45 a.png");
  const RunResult b = Tusk(dir, "--data vol --screenshot 0:45 b.png");
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(ReadFile(dir / "a.png"), ReadFile(dir / "b.png"));
  // An output never replaces a file of the folder.
  const RunResult onto = Tusk(dir, "--data art --screenshot 0:45 art/04-closing.png --force");
  // Status 2 even with --force: --force does not allow an output onto a file of the data folder.
  EXPECT_EQ(onto.status, 2);
  EXPECT_NE(onto.err.find("would replace a file of the data folder 'art/04-closing.png'"), std::string::npos)
      << onto.err;
}

// What stops tusk-vol build stops the show, said in the same words after tusk's name.
TEST(DataFolder, AFolderThatDoesNotBuildIsRefusedInTuskVolBuildsWords) {
  struct Case {
    const char* name;
    void (*spoil)(const fs::path& art);
  };
  // Each case spoils a fresh extract in one way that tusk-vol build refuses.
  const Case cases[] = {
      {"a picture missing", [](const fs::path& art) { fs::remove(art / "04-closing.png"); }},
      {"a picture that is no PNG",
       [](const fs::path& art) {
         WriteFile(art / "17-still.png", {1, 2, 3});
       }},
      {"a manifest line unknown",
       [](const fs::path& art) { std::ofstream(art / "volume.txt", std::ios::app) << "99 nothing.png\n"; }},
      {"a swatch that is not its pictures' palette",
       [](const fs::path& art) {
         fs::copy_file(art / "05-panorama-palette.png", art / "03-closing-palette.png",
                       fs::copy_options::overwrite_existing);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ExtractDefault(dir);
    c.spoil(dir / "art");
    const RunResult build = TuskVol(dir, "build art -o made.vol");
    ASSERT_EQ(build.status, 1);
    // rfind with position 0 succeeds only at 0, so this checks that the error starts with the
    // tool's prefix.
    ASSERT_EQ(build.err.rfind("tusk-vol build: ", 0), 0u) << build.err;
    const RunResult play = Tusk(dir, "--data art --display=headless --mute");
    EXPECT_EQ(play.status, 1);
    EXPECT_EQ(play.out, "");
    // After the prefix, tusk's message is the same text that build gave.
    EXPECT_EQ(play.err, "tusk: " + build.err.substr(std::string("tusk-vol build: ").size()));
  }
}

TEST(DataFolder, AFolderWithAVolumeBesideItsPicturesIsPlayedFromThePicturesAndSaysSo) {
  TempDir dir;
  ExtractDefault(dir);
  // Three bytes that are not a volume: the run succeeding shows the file is never read.
  WriteFile(dir / "art" / "tusk.vol", {1, 2, 3});  // not a volume: never read
  const RunResult r = Tusk(dir, "--data art --scenes");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "tusk: art holds both volume.txt and tusk.vol: the show is built from the pictures volume.txt names; "
            "art/tusk.vol is not read\n");
  // Scenes are still listed, here found by the text "closing picture", showing the show was built
  // from the pictures.
  EXPECT_NE(r.out.find("closing picture"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tusk::testing
