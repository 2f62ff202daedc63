// tusk-vol import as a user runs it: an image into each kind of entry of an extracted
// folder, then build, and what the built volume shows; and build's palette check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "machine/vga_palette.h"
#include "platform/record/png_file.h"
#include "support/test_support.h"
#include "tool_run.h"
#include "volume/entry_format.h"
#include "volume/rle.h"
#include "volume/volume_check.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// An RGB image written as a PNG, then (by the ffmpeg program) as a JPEG, BMP or PCX.
void MakeImage(const fs::path& path, int width, int height, const std::function<Rgb(int, int)>& colour) {
  // One packed pixel per entry, row by row: opaque alpha in the top byte, then red, green and
  // blue, so (200, 40, 40) becomes 0xFFC82828.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      // The row offset is taken in size_t, so the product of row and width is never formed in int.
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] =
          0xFF000000u | static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
    }
  }
  // A PNG is always written first: for a .jpg, .bmp or .pcx target it lies beside it with ".png"
  // added (still.jpg gives still.jpg.png), and is the source ffmpeg converts.
  const fs::path png = path.extension() == ".png" ? path : fs::path(path.string() + ".png");
  std::string error;
  ASSERT_TRUE(platform::WritePngRgb(png.string(), width, height, pixels.data(), error)) << error;
  // A PNG target needs no conversion.
  if (png == path) return;
  // Paths are single-quoted for the shell and -y lets ffmpeg overwrite; only a JPEG gets "-q:v 2",
  // a fine quantiser, so that its blocks stay near the flat colours the checks look for.
  const std::string convert = "ffmpeg -nostdin -loglevel error -y -i '" + png.string() + "' " +
                              (path.extension() == ".jpg" ? "-q:v 2 " : "") + "'" + path.string() + "' 2>&1";
  // A fatal failure here returns only from this helper; the caller's test goes on, so callers
  // follow it with assertions of their own on the tool's result.
  ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
  // The intermediate PNG is removed, so that the folder holds just the image under the name the
  // test imports.
  fs::remove(png);
}

// Four flat quarters: what the viewer must find again in the entry.
constexpr Rgb kQuarters[4] = {{200, 40, 40}, {40, 180, 60}, {40, 60, 200}, {230, 210, 60}};
// The row half (0 or 1) picks the pair and the column half the member: in a 640 x 480 image, (500,
// 100) gives 0 * 2 + 1, the green quarter. x and y must lie inside the image, or the index passes
// 3.
Rgb Quarters(int x, int y, int width, int height) { return kQuarters[(y * 2 / height) * 2 + x * 2 / width]; }

// What the built volume shows for entry `entry`: its pixels and the colour of each index.
struct Shown {
  // The full-screen size; only a sprite replaces it with the size its head gives.
  int width = 320;
  int height = 200;
  // Row-major palette indices, width * height of them for At to address.
  std::vector<uint8_t> indices;
  // All 256 colours start black and are filled from the entry's palette.
  std::vector<Rgb> colours = std::vector<Rgb>(256);

  // No bounds are checked: (x, y) must lie inside width and height.
  Rgb At(int x, int y) const { return colours[indices[static_cast<size_t>(y) * static_cast<size_t>(width) + x]]; }
  // The mean colour of the 7 x 7 pixels around (x, y).
  Rgb Around(int x, int y) const {
    // The 7 x 7 window reaches 3 pixels each way, so the centre must be at least 3 pixels from
    // every edge.
    Rgb sum{};
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        const Rgb c = At(x + dx, y + dy);
        for (size_t k = 0; k < 3; ++k) sum[k] += c[k];
      }
    }
    // Integer division truncates each mean, so it can be up to one below the true average.
    for (int& v : sum) v /= 49;
    return sum;
  }
};

// Reads one entry of a built volume as the show would display it: indices from the entry, colours
// from the palette entry it is shown in.
Shown ShownEntry(const std::vector<uint8_t>& volume_bytes, int entry) {
  Shown shown;
  const std::span<const uint8_t> bytes = volume::EntryBytes(volume_bytes, entry);
  switch (volume::KindOf(entry)) {
    case volume::EntryKind::RlePicture: {
      // A run-length picture is first expanded into a buffer of the full picture size; as with the
      // other kinds, its first four bytes are left out of the indices.
      std::vector<uint8_t> picture(volume::kPictureBytes);
      volume::DecodeRle(bytes, picture);
      shown.indices.assign(picture.begin() + 4, picture.end());
      break;
    }
    case volume::EntryKind::Sprite: {
      // The head gives the sprite's own width and height; its indices follow the four head bytes.
      const volume::SpriteHead head = volume::ReadSpriteHead(bytes.data());
      shown.width = head.width;
      shown.height = head.height;
      shown.indices.assign(bytes.begin() + 4, bytes.end());
      break;
    }
    // Any other kind is taken as a plain full-screen picture after four bytes.
    default: shown.indices.assign(bytes.begin() + 4, bytes.end());
  }
  // Each palette byte is a 6-bit component, widened to 8 bits, three bytes an index.
  const std::span<const uint8_t> palette = volume::EntryBytes(volume_bytes, volume::ShownInPalette(entry));
  for (size_t i = 0; i < 256; ++i) {
    for (size_t k = 0; k < 3; ++k) shown.colours[i][k] = machine::Expand6To8(palette[i * 3 + k]);
  }
  // Under the colour cycle indices 0 and 1 are shown as black and (243, 243, 243) whatever the
  // palette holds, so they are overwritten here.
  if (volume::ShownUnderColourCycle(entry)) {
    shown.colours[0] = {0, 0, 0};
    shown.colours[1] = {243, 243, 243};
  }
  return shown;
}

// The largest difference of any one component: (200, 40, 40) against (190, 50, 38) gives 10.
int Farthest(const Rgb& a, const Rgb& b) {
  int d = 0;
  for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
  return d;
}

// The mean over every pixel of the largest component difference between two showings.
double MeanDifference(const Shown& a, const Shown& b) {
  // Walks a's size; b must be at least as large. The total is a double, so the mean keeps its
  // fraction.
  double total = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) total += Farthest(a.At(x, y), b.At(x, y));
  }
  // Dividing by the pixel count gives a mean per pixel: 320 x 200 pixels divide by 64000.
  return total / (a.width * a.height);
}

// Each file of the folder (not its subfolders) by name with its bytes; a std::map orders by name,
// so two snapshots compare equal whatever order the directory lists them in.
std::map<std::string, std::vector<uint8_t>> FolderContents(const fs::path& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

// The volume the build makes; every test extracts its folder from it and compares with it.
std::vector<uint8_t> DefaultVolume() { return ReadFile(BuildPath() / "tusk.vol"); }

// A failed extract is recorded but does not stop the test; the folder name is returned either way.
std::string Extract(const TempDir& dir) {
  const ToolResult r = RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' art", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return "art";
}

// Imports an image of each kind of file into one of each kind of entry, builds, and checks the
// shown entry, the pictures sharing its palette, and the colours that must not move.
TEST(TuskVolImport, EachKindOfEntryShowsTheImageAndItsSharersAsBefore) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "the ffmpeg program makes the JPEG, BMP and PCX images";
  struct Case {
    int entry;
    const char* image;  // its kind by its extension
    int width;          // of the image: shaped as the entry is shown, so the quarters fill it
    int height;
    std::vector<int> sharers;  // the other pictures in its palette
  };
  // The sprite's 425 x 462 is 85 x 5 by 77 x 6, so its quarters meet at the sprite's centre.
  const Case cases[] = {
      {4, "closing.png", 640, 480, {}},       // a picture
      {17, "still.jpg", 800, 600, {13, 14}},  // a run-length picture, its palette shared
      {8, "sprite.bmp", 425, 462, {11}},      // the sprite (85 x 77 pixels, 5:6 each)
      {11, "cycle.pcx", 320, 240, {8}},       // the cycling picture
      {2, "right.png", 400, 300, {1}},        // the rocket scene's background
  };
  // Read once, before any import, as the reference each sharer is compared against.
  const std::vector<uint8_t> before = DefaultVolume();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("entry ") + std::to_string(c.entry) + " from " + c.image);
    // A fresh folder for each case, so that no case's import is built into another's volume.
    TempDir dir;
    Extract(dir);
    MakeImage(dir / c.image, c.width, c.height, [&](int x, int y) { return Quarters(x, y, c.width, c.height); });
    const ToolResult r = RunTuskVol(std::string("import ") + c.image + " " + std::to_string(c.entry) + " art", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // For each sharer the output must say that something was remapped and name that sharer.
    EXPECT_NE(r.out.find("imported into entry " + std::to_string(c.entry)), std::string::npos) << r.out;
    for (const int sharer : c.sharers) {
      EXPECT_NE(r.out.find("remapped"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(volume::EntryName(sharer)), std::string::npos) << r.out;
    }
    const ToolResult b = RunTuskVol("build art -o new.vol", dir);
    ASSERT_EQ(b.status, 0) << b.err;
    const std::vector<uint8_t> built = ReadFile(dir / "new.vol");
    // CheckVolume lists the problems it finds; an empty list is a sound volume.
    ASSERT_TRUE(volume::CheckVolume(built, built.size()).empty());

    // Each quarter where it belongs, in its colour.
    const Shown shown = ShownEntry(built, c.entry);
    // The centre of each quarter, at a quarter or three quarters of each side: in 320 x 200,
    // quarter 1 is sampled at (240, 50).
    for (int q = 0; q < 4; ++q) {
      const int x = (q % 2 * 2 + 1) * shown.width / 4;
      const int y = (q / 2 * 2 + 1) * shown.height / 4;
      EXPECT_LE(Farthest(shown.Around(x, y), kQuarters[q]), 16) << "quarter " << q;
    }
    // The pictures that share its palette look as they did.
    for (const int sharer : c.sharers) {
      // A mean of under 6 of 255 per pixel lets the remapped sharer differ slightly but not
      // visibly as a whole.
      EXPECT_LT(MeanDifference(ShownEntry(before, sharer), ShownEntry(built, sharer)), 6.0) << "entry " << sharer;
    }
    // Held colours: under the colour cycle 0 and 1 are only black and grey, and the
    // objects' shading of palettes 5 and 9 stays.
    if (volume::ShownUnderColourCycle(c.entry)) {
      // None of the four quarter colours is black or grey, so an index of 0 or 1 would mean an
      // image pixel was given a colour the cycle forces.
      for (const uint8_t index : shown.indices) EXPECT_GT(index, 1);  // nothing of the image is black or grey
    }
    for (const int palette : {5, 9}) {
      // Bytes 9 to 191 are indices 3 to 63, three bytes each; they must be byte for byte as
      // before.
      const auto was = volume::EntryBytes(before, palette).subspan(9, 61 * 3);
      const auto now = volume::EntryBytes(built, palette).subspan(9, 61 * 3);
      EXPECT_TRUE(std::equal(was.begin(), was.end(), now.begin())) << "palette " << palette << " 3..63";
    }
    // The rocket scene's background is shown under both palettes 5 and 9, so every index it uses
    // must have the same three bytes in each.
    if (c.entry == 2) {
      // The rocket scene shows the imported picture too: palette 9 gives its indices
      // palette 5's colours.
      const auto day = volume::EntryBytes(built, 5);
      const auto night = volume::EntryBytes(built, 9);
      for (const uint8_t index : shown.indices) {
        // The first mismatch stops the test, rather than one failure for each of its thousands of
        // pixels.
        ASSERT_TRUE(std::equal(&day[index * 3u], &day[index * 3u] + 3, &night[index * 3u])) << int{index};
      }
      EXPECT_NE(r.out.find("palette 9 (rocket-palette)"), std::string::npos) << r.out;
    }
  }
}

// An image exactly the entry's size must not be scaled: every pixel keeps its place and colour.
TEST(TuskVolImport, AnImageOfTheEntrysOwnSizeIsTakenPixelForPixel) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "the ffmpeg program makes the PCX and BMP images";
  // Single pixels in eight colours: any scaling or bar would blur or move them.
  constexpr Rgb kInks[8] = {{200, 40, 40},  {40, 180, 60},  {40, 60, 200},  {230, 210, 60},
                            {160, 60, 200}, {60, 200, 200}, {250, 140, 20}, {120, 240, 120}};
  // The colour turns with both coordinates and their product, so a pixel moved, blended or scaled
  // shows up; (2, 1) gives 2 + 3 + 0 = 5, the cyan ink.
  const auto ink = [&](int x, int y) { return kInks[(x + 3 * y + x * y / 7) % 8]; };
  struct Case {
    int entry;
    const char* image;
    int width;
    int height;
  };
  // 320 x 200 is a full-screen picture and 85 x 77 the sprite.
  const Case cases[] = {{4, "screen.pcx", 320, 200}, {8, "sprite.bmp", 85, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    TempDir dir;
    Extract(dir);
    MakeImage(dir / c.image, c.width, c.height, ink);
    const ToolResult r = RunTuskVol(std::string("import ") + c.image + " " + std::to_string(c.entry) + " art", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The output must name the pixel-for-pixel path, not just succeed.
    EXPECT_NE(r.out.find("the entry's own size: pixel for pixel"), std::string::npos) << r.out;
    ASSERT_EQ(RunTuskVol("build art -o new.vol", dir).status, 0);
    const Shown shown = ShownEntry(ReadFile(dir / "new.vol"), c.entry);
    // The built entry must have the image's own size, so that At compares the same pixel.
    ASSERT_EQ(shown.width, c.width);
    ASSERT_EQ(shown.height, c.height);
    // Counts pixels whose largest component difference from the ink passes 4.
    int off = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) off += Farthest(shown.At(x, y), ink(x, y)) > 4 ? 1 : 0;
    }
    EXPECT_EQ(off, 0) << "pixels not in their own colour (6-bit colours are within 4)";
  }
}

// A wide image into the cycling picture: black bars held as index 0, the (243, 243, 243) rows as
// index 1, and a palette that turns smoothly.
TEST(TuskVolImport, BlackStaysBlackUnderTheColourCycleAndTheTurnFlowsSmoothly) {
  TempDir dir;
  Extract(dir);
  // A wide image: bars of black above and below, a band of grey (60, 60, 60), hues.
  MakeImage(dir / "wide.png", 640, 240, [](int x, int y) -> Rgb {
    // The top 40 rows are (243, 243, 243), the colour ShownEntry gives index 1 under the cycle.
    if (y < 40) return {243, 243, 243};
    // The hue runs from 0 to 6 across the width: k is its sixth and f its fraction scaled to
    // 0..199; x = 200 gives hue 1.875, k 1, f 175, so (45, 220, 20).
    const double hue = x / 640.0 * 6.0;
    const int k = static_cast<int>(hue);
    const int f = static_cast<int>((hue - k) * 200);
    const Rgb ramp[6] = {{220, f, 20},       {220 - f, 220, 20}, {20, 220, f},
                         {20, 220 - f, 220}, {f, 20, 220},       {220, 20, 220 - f}};
    // hue stays below 6 for x under 640, so k is 0 to 5.
    return ramp[k % 6];
  });
  // The entry is named instead of numbered; it is built as entry 11.
  const ToolResult r = RunTuskVol("import wide.png cycle art", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The image is wider than the screen's shape, so import fills above and below it and must say
  // so.
  EXPECT_NE(r.out.find("black bars"), std::string::npos) << r.out;
  ASSERT_EQ(RunTuskVol("build art -o new.vol", dir).status, 0);
  const std::vector<uint8_t> built = ReadFile(dir / "new.vol");
  const Shown shown = ShownEntry(built, 11);
  // The first and last pixel of the screen lie in the bars above and below.
  EXPECT_EQ(shown.indices[0], 0) << "the bar above is black, held";
  EXPECT_EQ(shown.indices[199 * 320 + 319], 0) << "the bar below is black, held";
  // Row height / 2 - 40, row 60 of 200, at column 160 must hold index 1, the grey under the cycle.
  EXPECT_EQ(shown.indices[static_cast<size_t>(shown.height / 2 - 40) * 320 + 160], 1) << "the grey band, held";
  // Each slot of the turning palette lies near the one before it (around the end too).
  const auto palette = volume::EntryBytes(built, 10);
  double steps = 0;
  // j wraps to 0 after 255, so the step from the last slot to the first is counted too.
  for (size_t i = 0; i < 256; ++i) {
    const size_t j = (i + 1) % 256;
    int step = 0;
    for (size_t k = 0; k < 3; ++k) step = std::max(step, std::abs(palette[i * 3 + k] - palette[j * 3 + k]));
    steps += step;
  }
  // The same colours in an arbitrary order step about 40 on average.
  EXPECT_LT(steps / 256, 4.0) << "a mean step of 4 of 63 between neighbouring slots";
}

// A grainy photograph cannot be stored losslessly in a run-length entry, so import must give up
// detail until it fits, for each such entry.
TEST(TuskVolImport, ANoisyPhotoFitsEveryRunLengthEntry) {
  TempDir dir;
  Extract(dir);
  // Grain over broad shapes, as a photograph has: no two neighbours alike.
  MakeImage(dir / "photo.png", 1024, 768, [](int x, int y) -> Rgb {
    // A multiplicative hash of x xored with one of y; shifting right by 27 keeps 5 bits, so each
    // channel gains 0 to 31.
    const uint32_t noise = (static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u) >> 27;
    // The sky brightens downward in the top half and the water below is darker; within 120 pixels
    // of (700, 200) the sun adds 150 to red.
    const int sky = y < 384 ? 60 + y / 4 : 30;
    const int sun = (x - 700) * (x - 700) + (y - 200) * (y - 200) < 120 * 120 ? 150 : 0;
    return {std::min(255, sky + sun + static_cast<int>(noise)), std::min(255, 90 + x / 12 + static_cast<int>(noise)),
            std::min(255, 200 - y / 5 + static_cast<int>(noise))};
  });
  // The same folder takes all five imports in turn, so each build holds every import made so far.
  for (const int entry : {1, 2, 13, 14, 17}) {
    SCOPED_TRACE(entry);
    const ToolResult r = RunTuskVol("import photo.png " + std::to_string(entry) + " art", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The message names the entry's own size from the entry table, which is the limit the stream
    // must fit.
    EXPECT_NE(
        r.out.find("given up to fit its " + std::to_string(volume::Entry(entry).size) + "-byte run-length stream"),
        std::string::npos)
        << r.out;
    // The test needs only that the build succeeds and the result passes CheckVolume.
    const ToolResult b = RunTuskVol("build art -o new.vol --force", dir);
    ASSERT_EQ(b.status, 0) << b.err;
    const std::vector<uint8_t> built = ReadFile(dir / "new.vol");
    ASSERT_TRUE(volume::CheckVolume(built, built.size()).empty());
    // The broad shapes are there: the sun bright, the sky above the water.
    const Shown shown = ShownEntry(built, entry);
    // The sun's centre (700, 200) scaled from 1024 x 768 to 320 x 200 is (218.75, 52.1).
    EXPECT_GT(shown.Around(219, 52)[0], 200) << "the sun";
    // (40, 80) and (40, 180) fall on image rows 307 and 691, where blue is 200 - 61 = 139 and 200
    // - 138 = 62 before the noise.
    EXPECT_GT(shown.Around(40, 80)[2], shown.Around(40, 180)[2] + 20) << "sky over water";
  }
}

// Each failing import must leave the extracted folder byte for byte as it was, whatever the cause.
TEST(TuskVolImport, AnImageThatCannotBeImportedLeavesTheFolderAsItWas) {
  TempDir dir;
  Extract(dir);
  MakeImage(dir / "good.png", 64, 40, [](int x, int y) { return Quarters(x, y, 64, 40); });
  const std::vector<uint8_t> good = ReadFile(dir / "good.png");
  // The first half of a sound PNG: its chunks are cut off.
  WriteFile(dir / "cut.png", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
  WriteFile(dir / "notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  // A directory with an image's name.
  fs::create_directory(dir / "folder.png");
  const bool have_ffmpeg = HaveProgram("ffmpeg");
  if (have_ffmpeg) {
    // The GIF is made only when ffmpeg exists; its case is skipped otherwise.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + (dir / "good.png").string() + "' '" +
                           (dir / "image.gif").string() + "'")
                              .c_str()),
              0);
  }
  struct Case {
    const char* line;
    int status;
    const char* says;
  };
  // Status 1 is a file or folder that cannot be used; 2 is a command line naming no usable entry
  // or folder.
  const Case cases[] = {
      {"import cut.png 4 art", 1, "cut.png is damaged"},
      {"import notes.txt 4 art", 1, "notes.txt is not a PNG, JPEG, BMP or PCX image"},
      {"import image.gif 4 art", 1, "image.gif is not a PNG, JPEG, BMP or PCX image"},
      {"import missing.png 4 art", 1, "cannot open missing.png: no such file"},
      {"import folder.png 4 art", 1, "folder.png is not a regular file"},
      {"import good.png 3 art", 2, "ENTRY 3 (closing-palette) is a palette"},
      {"import good.png nothing art", 2, "ENTRY \"nothing\" is not an entry"},
      {"import good.png 4", 2, "DIR is missing"},
      {"import good.png 4 nowhere", 1,
       "there is no folder nowhere: a folder to build a volume from holds the manifest"},
  };
  // One snapshot for all cases: each one must leave the folder as this.
  const auto before = FolderContents(dir / "art");
  for (const Case& c : cases) {
    // Without ffmpeg no image.gif was made, and its case would test a missing file instead.
    if (!have_ffmpeg && std::string(c.line).find(".gif") != std::string::npos) continue;
    const ToolResult r = RunTuskVol(c.line, dir);
    EXPECT_EQ(r.status, c.status) << c.line << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.line;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.line << ": " << r.err;
    EXPECT_TRUE(FolderContents(dir / "art") == before) << c.line << ": the folder as it was";
  }
  // A link where import would write is never replaced, nor what it names.
  fs::rename(dir / "art" / "03-closing-palette.png", dir / "swatch.png");
  fs::create_symlink("../swatch.png", dir / "art" / "03-closing-palette.png");
  // Snapshot of the folder with the link in place, to compare after the refused import.
  const auto linked = FolderContents(dir / "art");
  const std::vector<uint8_t> swatch = ReadFile(dir / "swatch.png");
  const ToolResult r = RunTuskVol("import good.png 4 art", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("03-closing-palette.png is a symbolic link, not a regular file; it is never replaced"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(FolderContents(dir / "art") == linked);
  EXPECT_EQ(ReadFile(dir / "swatch.png"), swatch);
  // Nothing of the attempts is left beside the folder.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".art.", 0), 0u) << entry.path();
  }
}

// Sets the colour of index `index` in the PNG's own palette.
void RecolourPng(const fs::path& png, int index, const Rgb& colour) {
  // Reads the indexed PNG, widens its palette to 768 bytes so that any index can be set, changes
  // one colour and writes it back with its indices untouched.
  platform::IndexedImage image;
  std::string error;
  ASSERT_TRUE(platform::ReadPngIndexed(png.string(), image, error)) << error;
  image.palette_rgb8.resize(768);
  for (size_t k = 0; k < 3; ++k)
    image.palette_rgb8[static_cast<size_t>(index) * 3 + k] = static_cast<uint8_t>(colour[k]);
  ASSERT_TRUE(platform::WritePngIndexed(png.string(), image.width, image.height, image.indices.data(),
                                        image.palette_rgb8.data(), error))
      << error;
}

// The indices a picture PNG uses.
std::vector<int> UsedIndices(const fs::path& png) {
  // Scanning 0 to 255 in order makes the list ascending, so its front is the lowest index used.
  platform::IndexedImage image;
  std::string error;
  EXPECT_TRUE(platform::ReadPngIndexed(png.string(), image, error)) << error;
  std::array<bool, 256> used{};
  for (const uint8_t i : image.indices) used[i] = true;
  std::vector<int> out;
  for (int i = 0; i < 256; ++i) {
    if (used[static_cast<size_t>(i)]) out.push_back(i);
  }
  return out;
}

// build compares each picture's used colours with its palette swatch, ignoring unused indices, and
// --palette-from-pictures takes them from the pictures instead.
TEST(TuskVolBuild, RefusesAPictureWhoseColoursAreNotItsPalettesUnlessTakenFromThePictures) {
  TempDir dir;
  Extract(dir);
  const std::vector<int> used = UsedIndices(dir / "art" / "04-closing.png");
  // The lowest index the closing picture does not use; the loop relies on there being one below
  // 256.
  int unused = 0;
  while (std::find(used.begin(), used.end(), unused) != used.end()) ++unused;
  // An index nobody uses may be anything: editors change those.
  RecolourPng(dir / "art" / "04-closing.png", unused, {1, 2, 3});
  ToolResult b = RunTuskVol("build art -o same.vol", dir);
  ASSERT_EQ(b.status, 0) << b.err;
  // Changing an unused colour leaves the built volume identical to the default one.
  EXPECT_EQ(ReadFile(dir / "same.vol"), DefaultVolume());

  // An index the picture uses, from the middle of its ascending list.
  const int index = used[used.size() / 2];
  // 255 is 63 in 6-bit colour, hence (63, 0, 63) in the messages.
  RecolourPng(dir / "art" / "04-closing.png", index, {255, 0, 255});
  b = RunTuskVol("build art -o refused.vol", dir);
  EXPECT_EQ(b.status, 1);
  // Which picture, which palette and its file, how many colours differ, and both ways out.
  for (const std::string& said :
       {std::string("entry 4 (closing): the colours of art/04-closing.png are not those of its palette, palette 3 "
                    "(closing-palette) in art/03-closing-palette.png: 1 of the ") +
            std::to_string(used.size()) + " colours the picture uses differ (colour " + std::to_string(index) +
            " is (63, 0, 63) in the picture",
        std::string("Either take the palette from the pictures (tusk-vol build art -o FILE --palette-from-pictures "
                    "writes it into art/03-closing-palette.png), or give the swatch art/03-closing-palette.png the "
                    "picture's colours\n")}) {
    EXPECT_NE(b.err.find(said), std::string::npos) << said << "\n" << b.err;
  }
  // A refused build writes no volume at all.
  EXPECT_FALSE(fs::exists(dir / "refused.vol"));

  // Taken from the pictures, the palette has the picture's colour there, and nothing
  // else changes; its swatch is written with it, so that a plain build agrees from now on.
  const std::vector<uint8_t> flash_swatch = ReadFile(dir / "art" / "12-flash-palette.png");
  b = RunTuskVol("build art -o taken.vol --palette-from-pictures", dir);
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_NE(b.out.find("palette 3 (closing-palette) taken from art/04-closing.png (1 colour other than in "
                       "art/03-closing-palette.png, which is written with them)"),
            std::string::npos)
      << b.out;
  // Palette 12 is shared by three pictures; none changed, so 0 colours differ.
  EXPECT_NE(b.out.find("palette 12 (flash-palette) taken from art/13-alternate-a.png, art/14-alternate-b.png, "
                       "art/17-still.png (0 colours other than in art/12-flash-palette.png)\n"),
            std::string::npos)
      << b.out;
  std::vector<uint8_t> expected = DefaultVolume();
  // The expected volume is the default one with the three bytes of that index in palette 3 set to
  // (63, 0, 63).
  const uint32_t at = volume::Entry(3).offset + static_cast<uint32_t>(index) * 3;
  expected[at] = 63;
  expected[at + 1] = 0;
  expected[at + 2] = 63;
  EXPECT_EQ(ReadFile(dir / "taken.vol"), expected);
  EXPECT_EQ(ReadFile(dir / "art" / "12-flash-palette.png"), flash_swatch) << "a palette that did not change";
  // The rewritten swatch now agrees with the picture, so a build without the option gives the same
  // volume.
  b = RunTuskVol("build art -o plain.vol", dir);
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(ReadFile(dir / "plain.vol"), expected);
}

// With --palette-from-pictures the swatches and the volume are written together: if the volume
// cannot be written, the swatch is restored.
TEST(TuskVolBuild, PalettesFromPicturesWriteTheSwatchesWithTheVolumeOrNothing) {
  TempDir dir;
  Extract(dir);
  const std::vector<int> used = UsedIndices(dir / "art" / "04-closing.png");
  RecolourPng(dir / "art" / "04-closing.png", used.front(), {255, 0, 255});
  const std::vector<uint8_t> swatch = ReadFile(dir / "art" / "03-closing-palette.png");
  // The volume cannot be written (a file size limit, as a full disk, lets the small
  // swatch through but not the volume): the swatch is put back as it was.
  const std::string limited = "trap '' XFSZ; ulimit -f 100; '" + (BuildPath() / "tusk-vol").string() +
                              "' build art -o taken.vol --palette-from-pictures";
  ToolResult b = RunCommandIn(dir, limited);
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(b.err.find("cannot write taken.vol"), std::string::npos) << b.err;
  EXPECT_NE(b.err.find("; art is as it was"), std::string::npos) << b.err;
  // The swatch, which fits under the limit, must be back as it was.
  EXPECT_EQ(ReadFile(dir / "art" / "03-closing-palette.png"), swatch);
  EXPECT_FALSE(fs::exists(dir / "taken.vol"));
  // No temporary ".tusk-" file may be left in the test folder or in art.
  for (const fs::path& folder : {dir.Path(), dir / "art"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find(".tusk-"), std::string::npos) << entry.path();
    }
  }
  // A folder that cannot be written in: nothing is built, nothing changes.
  ASSERT_EQ(::chmod((dir / "art").c_str(), 0555), 0);
  if (::access((dir / "art").c_str(), W_OK) != 0) {
    b = RunTuskVol("build art -o taken.vol --palette-from-pictures", dir);
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.err.find("cannot write in art"), std::string::npos) << b.err;
    EXPECT_FALSE(fs::exists(dir / "taken.vol"));
  }
  // Write permission is restored so that the temporary folder can be removed and the swatch read.
  ASSERT_EQ(::chmod((dir / "art").c_str(), 0755), 0);
  EXPECT_EQ(ReadFile(dir / "art" / "03-closing-palette.png"), swatch);
}

// Palettes taken from pictures are refused when two pictures disagree on an index, or when a
// picture gives the cycle's held colours anything but black.
TEST(TuskVolBuild, PalettesTakenFromPicturesThatDisagreeOrFromHeldColoursAreRefused) {
  struct Case {
    const char* name;
    // Edits the folder and says what build with --palette-from-pictures says of it.
    std::function<std::vector<std::string>(const fs::path& art)> edit;
    const char* plain_says;  // what build without it says
  };
  const Case cases[] = {
      {"two pictures of palette 12 give a shared index two colours",
       [](const fs::path& art) -> std::vector<std::string> {
         // An index 13 and 17 both use; the first picture after 13 to use it is the other giver.
         const std::vector<int> a = UsedIndices(art / "13-alternate-a.png");
         const std::vector<int> b = UsedIndices(art / "14-alternate-b.png");
         const std::vector<int> c = UsedIndices(art / "17-still.png");
         auto uses = [](const std::vector<int>& used, int i) {
           return std::find(used.begin(), used.end(), i) != used.end();
         };
         // The lowest index that 13 and 17 both use; it must exist.
         const auto common = std::find_if(a.begin(), a.end(), [&](int i) { return uses(c, i); });
         EXPECT_NE(common, a.end());
         // 14 if it uses that index too, since it comes first after 13; otherwise 17.
         const std::string second = uses(b, *common) ? "14-alternate-b.png" : "17-still.png";
         RecolourPng(art / "13-alternate-a.png", *common, {255, 0, 0});
         RecolourPng(art / second, *common, {0, 0, 255});
         // 255 in 8 bits is 63 in the palette's 6 bits.
         return {"palette 12 (flash-palette) cannot be taken from its pictures: colour " + std::to_string(*common) +
                     " is (63, 0, 0) in art/13-alternate-a.png and (0, 0, 63) in art/" + second,
                 "the palette has one colour there for both"};
       },
       "--palette-from-pictures writes it into"},
      {"the cycling picture gives colour 0 another colour than black",
       [](const fs::path& art) -> std::vector<std::string> {
         const std::vector<int> used = UsedIndices(art / "11-cycle.png");
         // The list is ascending, so a front of 0 means the cycling picture uses index 0.
         EXPECT_EQ(used.front(), 0);
         RecolourPng(art / "11-cycle.png", 0, {255, 255, 255});
         return {
             "entry 11 (cycle): art/11-cycle.png gives colour 0 (63, 63, 63), but the colour-cycling scene always "
             "shows colours 0 and 1 as black"};
       },
       "the colour-cycling scene always shows colours 0 and 1 as black"},
  };
  // Each case edits its own fresh folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Extract(dir);
    const std::vector<std::string> says = c.edit(dir / "art");
    const ToolResult taken = RunTuskVol("build art -o taken.vol --palette-from-pictures", dir);
    EXPECT_EQ(taken.status, 1);
    for (const std::string& said : says)
      EXPECT_NE(taken.err.find(said), std::string::npos) << said << "\n" << taken.err;
    EXPECT_FALSE(fs::exists(dir / "taken.vol"));
    // Without the option the same folder is refused as well, with the message given for plain
    // builds.
    const ToolResult plain = RunTuskVol("build art -o plain.vol", dir);
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find(c.plain_says), std::string::npos) << plain.err;
  }
}

// The picture of a paletted PNG as a true-colour one (RGB, or RGBA through the ffmpeg
// program), or at twice its size, paletted still.
enum class Remade { TrueColour, TrueColourAndAlpha, Doubled };
// Replaces a paletted PNG in place, either doubled and still paletted, or as RGB, or as RGBA.
void RemakePng(const fs::path& png, Remade how) {
  platform::IndexedImage image;
  std::string error;
  ASSERT_TRUE(platform::ReadPngIndexed(png.string(), image, error)) << error;
  image.palette_rgb8.resize(768);
  // Each pixel becomes a 2 x 2 block: (x, y) takes the index at (x / 2, y / 2), so 320 x 200
  // becomes 640 x 400.
  if (how == Remade::Doubled) {
    const int w = image.width * 2;
    const int h = image.height * 2;
    std::vector<uint8_t> doubled(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        doubled[static_cast<size_t>(y * w + x)] = image.indices[static_cast<size_t>((y / 2) * image.width + x / 2)];
      }
    }
    ASSERT_TRUE(platform::WritePngIndexed(png.string(), w, h, doubled.data(), image.palette_rgb8.data(), error));
    return;
  }
  // Each index is replaced by its colour from the padded palette, opaque.
  std::vector<uint32_t> pixels;
  for (const uint8_t i : image.indices) {
    const uint8_t* c = &image.palette_rgb8[static_cast<size_t>(i) * 3];
    pixels.push_back(0xFF000000u | static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]));
  }
  ASSERT_TRUE(platform::WritePngRgb(png.string(), image.width, image.height, pixels.data(), error)) << error;
  // ffmpeg adds an alpha channel to a copy, which then replaces the RGB file.
  if (how == Remade::TrueColourAndAlpha) {
    const std::string rgba = png.string() + ".rgba.png";
    ASSERT_EQ(
        std::system(
            ("ffmpeg -nostdin -loglevel error -y -i '" + png.string() + "' -pix_fmt rgba '" + rgba + "'").c_str()),
        0);
    fs::rename(rgba, png);
  }
}

// A picture that is not a paletted PNG of its entry's size is refused by build, which names the
// import command that fixes it; that command must work.
TEST(TuskVolBuild, APictureThatIsNoPalettedPngOfItsSizeIsPointedToImportWhichMakesItOne) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "the ffmpeg program makes the RGBA image";
  struct Case {
    const char* file;
    int entry;
    Remade how;
    const char* says;
  };
  const Case cases[] = {
      {"04-closing.png", 4, Remade::TrueColour,
       "entry 4 (closing): art/04-closing.png is not a paletted PNG (it is RGB)"},
      {"04-closing.png", 4, Remade::Doubled,
       "entry 4 (closing): art/04-closing.png is 640 x 400, a picture is 320 x 200"},
      {"17-still.png", 17, Remade::TrueColour, "entry 17 (still): art/17-still.png is not a paletted PNG (it is RGB)"},
      {"08-sprite.png", 8, Remade::TrueColourAndAlpha,
       "entry 8 (sprite): art/08-sprite.png is not a paletted PNG (it is RGBA)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    Extract(dir);
    RemakePng(dir / "art" / c.file, c.how);
    ToolResult b = RunTuskVol("build art -o made.vol", dir);
    EXPECT_EQ(b.status, 1);
    const std::string import = std::string("tusk-vol import art/") + c.file + " " + std::to_string(c.entry) + " art";
    // The whole error output is compared, so the message is exactly one line.
    EXPECT_EQ(b.err, "tusk-vol build: " + std::string(c.says) + "; " + import +
                         " makes any PNG, JPEG, BMP or PCX image into the " + (c.entry == 8 ? "sprite" : "picture") +
                         " this entry needs\n");
    // The command it names, as it names it, makes the folder build again.
    const ToolResult i = RunTuskVol(import.substr(std::string("tusk-vol ").size()), dir);
    ASSERT_EQ(i.status, 0) << i.err;
    b = RunTuskVol("build art -o made.vol", dir);
    EXPECT_EQ(b.status, 0) << b.err;
  }
}

// A sprite is drawn whole, so transparency is refused; a picture fills the screen, so transparency
// lies over black.
TEST(TuskVolImport, ATransparentSpriteIsRefusedAndATransparentPictureLiesOverBlack) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "the ffmpeg program makes the image with an alpha channel";
  TempDir dir;
  Extract(dir);
  // The left 40 columns transparent, the rest opaque.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"testsrc=s=85x77,format=rgba,geq=r='r(X,Y)':"
                         "g='g(X,Y)':b='b(X,Y)':a='if(lt(X,40),0,255)'\" -frames:v 1 '" +
                         (dir / "cut-out.png").string() + "'")
                            .c_str()),
            0);
  // The sprite's file, which the refused import must leave untouched.
  const std::vector<uint8_t> sprite = ReadFile(dir / "art" / "08-sprite.png");
  ToolResult r = RunTuskVol("import cut-out.png sprite art", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "tusk-vol import: entry 8 (sprite): cut-out.png has 3080 of its 6545 pixels transparent, but the show "
            "draws the sprite whole, every pixel of its rectangle (it has no colour that is left out), so they would "
            "be a black box over the picture; give them the colours they should show first\n");
  EXPECT_EQ(ReadFile(dir / "art" / "08-sprite.png"), sprite);
  // A picture covers the screen: what is transparent lies over black, and import says so.
  r = RunTuskVol("import cut-out.png 4 art", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  3080 transparent pixels of the image shown over black\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tusk::testing
