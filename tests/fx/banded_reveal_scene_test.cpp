#include "fx/banded_reveal_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/stage_rig.h"

namespace tusk::fx {
namespace {

using testing::SamePalette;
using testing::StageRig;
using testing::ToPalette;

// The screen with band k of picture 7 alone on colour 0.
std::vector<uint8_t> BandAlone(int band) {
  const std::vector<uint8_t> pixels = testing::PixelsOf(testing::TestPicture(7));
  std::vector<uint8_t> frame(64000, 0);
  for (int y = band * 29; y < band * 29 + 29; ++y) {
    for (int x = 0; x < 320; ++x) frame[static_cast<size_t>(y * 320 + x)] = pixels[static_cast<size_t>(y * 320 + x)];
  }
  return frame;
}

// As the colour-cycling scene leaves the screen: a picture in a palette of its own.
void ColourCycleLeftovers(StageRig& rig) {
  const std::vector<uint8_t> p11 = testing::TestPicture(11);
  std::copy(p11.begin() + 4, p11.end(), rig.video.FrameBuffer());
  const Palette palette10 = ToPalette(testing::TestPalette(10));
  rig.video.UploadPalette(0, 256, palette10.data());
}

TEST(BandedRevealScene, EachBandFadesInAndOutAloneTopBandFirst) {
  StageRig rig;
  ColourCycleLeftovers(rig);
  const uint64_t start = rig.clock.Retrace();
  std::vector<std::vector<uint8_t>> shown_frames;  // every frame the scene shows
  const auto record = rig.display.on_present;
  rig.display.on_present = [&](const machine::DisplayFrame& frame) {
    if (frame.retrace > start + 1) shown_frames.emplace_back(frame.pixels.begin(), frame.pixels.end());
    record(frame);
  };

  BandedRevealScene(rig.stage, rig.fader);
  ASSERT_EQ(rig.clock.Retrace() - start, 3001u) << "one black upload and 6 x 500 fade steps";
  rig.video.WaitRetrace();

  const Palette palette6 = ToPalette(testing::TestPalette(6));
  std::vector<Palette> uploads{kBlackPalette};
  for (int band = 0; band < 6; ++band) {
    for (const auto& p : testing::FadeUploads(kBlackPalette, palette6, 250)) uploads.push_back(p);
    for (const auto& p : testing::FadeUploads(palette6, kBlackPalette, 250)) uploads.push_back(p);
  }
  ASSERT_EQ(shown_frames.size(), uploads.size());

  std::vector<uint64_t> band_hashes;
  for (int band = 0; band < 6; ++band) band_hashes.push_back(testing::PixelsHash(BandAlone(band).data()));
  for (uint64_t k = 1; k <= 3001; ++k) {
    // Upload k shows from retrace k + 1; the first shows band 0 already in place.
    const auto& summary = rig.At(start + k + 1);
    ASSERT_TRUE(SamePalette(summary.palette, uploads[k - 1])) << "upload " << k;
    const size_t band = std::min<size_t>((k - 1) / 500, 5);
    ASSERT_EQ(summary.pixels_hash, band_hashes[band]) << "upload " << k;
    // A band changes only while the screen is black.
    if (k > 1 && (k - 1) % 500 == 0) {
      EXPECT_TRUE(SamePalette(rig.At(start + k).palette, kBlackPalette)) << "before band " << band;
    }
  }
  for (const auto& frame : shown_frames) {
    ASSERT_TRUE(std::all_of(frame.begin() + 174 * 320, frame.end(), [](uint8_t v) { return v == 0; }))
        << "rows 174..199 of picture 7 never reach the screen";
  }
  // Palette 6 in full shows for one retrace a band: the first step of each fade-out.
  int full = 0;
  for (const auto& p : uploads) full += p == palette6 ? 1 : 0;
  EXPECT_EQ(full, 6);
  EXPECT_TRUE(SamePalette(rig.video.Palette(), kBlackPalette));
  EXPECT_TRUE(std::equal(rig.video.FrameBuffer(), rig.video.FrameBuffer() + 64000, BandAlone(5).begin()))
      << "band 5 alone stays behind";
}

TEST(ClosingPictureScene, PutsUpPictureFourInPaletteThreeAndHoldsItTwoThousandRetraces) {
  StageRig rig;
  ColourCycleLeftovers(rig);
  const uint64_t start = rig.clock.Retrace();
  ClosingPictureScene(rig.stage);
  // The upload's retrace, then the 2000 retraces the picture is held.
  ASSERT_EQ(rig.clock.Retrace() - start, 2001u);
  const Palette palette3 = ToPalette(testing::TestPalette(3));
  const uint64_t picture4 = testing::PixelsHash(testing::TestPicture(4).data() + 4);
  for (uint64_t r = start + 2; r <= start + 2001; ++r) {
    ASSERT_TRUE(SamePalette(rig.At(r).palette, palette3)) << r;
    ASSERT_EQ(rig.At(r).pixels_hash, picture4) << r;
  }
  EXPECT_TRUE(SamePalette(rig.At(start + 1).palette, ToPalette(testing::TestPalette(10))))
      << "palette 3 is set in full at the first retrace, with no fade";
}

}  // namespace
}  // namespace tusk::fx
