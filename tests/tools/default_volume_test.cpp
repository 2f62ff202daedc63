// The default volume that the build draws: its layout, every entry's format, and the
// properties its scenes rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/test_support.h"
#include "tool_run.h"
#include "volume/rle.h"
#include "volume/volume_builder.h"
#include "volume/volume_check.h"

namespace tusk::testing {
namespace {

// Each test reads the volume the build wrote once in SetUp and checks it through the volume
// library's own entry lookup and RLE decoder.
class DefaultVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = ReadFile(BuildPath() / "tusk.vol");
    // A file of the wrong size fails here, before any entry is sliced out of it.
    ASSERT_EQ(file_.size(), volume::kVolumeSize);
  }
  std::span<const uint8_t> Entry(int n) const { return volume::EntryBytes(file_, n); }
  // The 64000 pixels of picture entry n, decoded where it is run-length.
  std::vector<uint8_t> Pixels(int n) const {
    std::vector<uint8_t> picture(volume::kPictureBytes);
    if (volume::KindOf(n) == volume::EntryKind::RlePicture) {
      volume::DecodeRle(Entry(n), picture);
    } else {
      std::copy(Entry(n).begin(), Entry(n).end(), picture.begin());
    }
    // The first four bytes are the picture header checked elsewhere; dropping them lets callers
    // index a pixel as y * 320 + x.
    return {picture.begin() + 4, picture.end()};
  }
  double Luma(std::span<const uint8_t> palette, int index) const {
    const size_t i = static_cast<size_t>(index) * 3;
    // Palette components run 0..63 and the weights sum to 1, so white (63, 63, 63) gives 1.0 and
    // black gives 0.
    return (0.299 * palette[i] + 0.587 * palette[i + 1] + 0.114 * palette[i + 2]) / 63.0;
  }
  std::vector<uint8_t> file_;
};

TEST_F(DefaultVolume, IsASoundVolumeOfTheDirectorysLayout) {
  EXPECT_TRUE(volume::CheckVolume(file_, file_.size()).empty());
  for (const int n : {1, 2, 13, 14, 17}) {
    const auto stream = Entry(n);
    // Bytes 1 and 2 of an RLE stream hold the entry's size, low byte first: 0x40 then 0x1F means
    // 8000.
    EXPECT_EQ(stream[1] | (stream[2] << 8), static_cast<int>(volume::Entry(n).size)) << "entry " << n;
    std::vector<uint8_t> picture(volume::kPictureBytes + 100);
    const volume::RleResult decoded = volume::DecodeRle(stream, picture);
    EXPECT_EQ(decoded.status, volume::RleStatus::Complete);
    EXPECT_EQ(decoded.written, volume::kPictureBytes) << "entry " << n;
    EXPECT_TRUE(
        std::equal(volume::kDefaultPictureHeader.begin(), volume::kDefaultPictureHeader.end(), picture.begin()));
  }
  for (const int n : {4, 7, 11, 15}) {
    EXPECT_TRUE(
        std::equal(volume::kDefaultPictureHeader.begin(), volume::kDefaultPictureHeader.end(), Entry(n).begin()));
  }
  // The sprite's first two little-endian words are its width (85) and height (77), the layout the
  // sprite test below indexes by.
  EXPECT_EQ(Entry(8)[0] | (Entry(8)[1] << 8), 85);
  EXPECT_EQ(Entry(8)[2] | (Entry(8)[3] << 8), 77);
}

TEST_F(DefaultVolume, IsTheSameOnEveryRun) {
  TempDir dir;
  // A second run of the same tool must produce a byte-for-byte identical file.
  const ToolResult r = RunProgram(BuildPath() / "tools" / "make_volume" / "make-volume", "again.vol", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "again.vol"), file_);
}

TEST_F(DefaultVolume, ThePanoramaLeavesTheObjectRampsToTheObjects) {
  for (const int n : {1, 2}) {
    const std::vector<uint8_t> pixels = Pixels(n);
    // Colours 3..63 belong to the object ramps, so a panorama pixel using one would change with
    // them.
    EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](uint8_t c) { return c >= 3 && c <= 63; }), 0)
        << "picture " << n;
  }
}

TEST_F(DefaultVolume, ObjectRampsRunSmoothlyFromBrightToDark) {
  for (const int n : {5, 9}) {
    const auto palette = Entry(n);
    EXPECT_GT(Luma(palette, 3), 0.85) << "palette " << n;
    EXPECT_LT(Luma(palette, 63), 0.25) << "palette " << n;
    for (int c = 4; c <= 63; ++c) {
      // The 1e-9 allows for floating-point rounding between two equal colours; each channel may
      // also step by at most 3 of 63.
      EXPECT_LE(Luma(palette, c), Luma(palette, c - 1) + 1e-9) << "palette " << n << " colour " << c;
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_LE(std::abs(palette[static_cast<size_t>(c) * 3 + k] - palette[static_cast<size_t>(c - 1) * 3 + k]), 3)
            << "palette " << n << " colour " << c;
      }
    }
  }
}

TEST_F(DefaultVolume, TheCyclePaletteIsASeamlessLoop) {
  const auto palette = Entry(10);
  int largest = 0;
  int wrap = 0;
  for (int c = 0; c < 256; ++c) {
    const int next = (c + 1) % 256;
    int step = 0;
    for (size_t k = 0; k < 3; ++k) {
      step = std::max(step,
                      std::abs(palette[static_cast<size_t>(next) * 3 + k] - palette[static_cast<size_t>(c) * 3 + k]));
    }
    largest = std::max(largest, step);
    // Index 255 is followed by 0 as the palette cycles, so that step is held tighter than the
    // others.
    if (c == 255) wrap = step;
  }
  EXPECT_LE(largest, 16);
  EXPECT_LE(wrap, 2) << "entry 255 runs on into entry 0";
}

TEST_F(DefaultVolume, TheSpriteHidesItsBoxAndLeavesNoTrail) {
  // Where the sprite slides (rows 100..176, columns 180..319) the cycling picture's
  // colour depends on the row only, and the sprite's edge columns are that colour.
  const std::vector<uint8_t> picture = Pixels(11);
  const auto sprite = Entry(8);
  for (int r = 0; r < 77; ++r) {
    const int y = 100 + r;
    const uint8_t row_colour = picture[static_cast<size_t>(y) * 320 + 180];
    for (int x = 180; x < 320; ++x) ASSERT_EQ(picture[static_cast<size_t>(y) * 320 + x], row_colour) << x << "," << y;
    // Sprite row r starts at 4 + r * 85; for r = 2 the edge bytes are 174 and 258.
    EXPECT_EQ(sprite[4 + static_cast<size_t>(r) * 85], row_colour) << "row " << r;
    EXPECT_EQ(sprite[4 + static_cast<size_t>(r) * 85 + 84], row_colour) << "row " << r;
  }
  // The saucer itself is mostly the two colours the scene holds fixed.
  const auto fixed = std::count_if(sprite.begin() + 4, sprite.end(), [](uint8_t c) { return c < 2; });
  EXPECT_GT(fixed, 1000);
}

TEST_F(DefaultVolume, TheAlternatingPicturesKeepTheSameBrightness) {
  const auto palette = Entry(12);
  double mean[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    for (const uint8_t c : Pixels(13 + k)) mean[k] += Luma(palette, c);
    mean[k] /= 64000;
  }
  EXPECT_GT(mean[0], 0.05);
  // The relative gap is taken over the brighter mean, so 0.50 against 0.46 gives 0.08 and passes.
  EXPECT_LT(std::fabs(mean[0] - mean[1]) / std::max(mean[0], mean[1]), 0.1) << mean[0] << " vs " << mean[1];
}

TEST_F(DefaultVolume, EachRevealBandFadesToColourZeroAtItsEdges) {
  const std::vector<uint8_t> picture = Pixels(7);
  for (int band = 0; band < 6; ++band) {
    // Bands are 29 rows high, so band 5 has its edges on rows 145 and 173.
    for (const int y : {band * 29, band * 29 + 28}) {
      for (int x = 0; x < 320; ++x) EXPECT_EQ(picture[static_cast<size_t>(y) * 320 + x], 0) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tusk::testing
