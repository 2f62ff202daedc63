/*
 * Tests three picture scenes on a StageRig in virtual time. Each test runs a scene to its end,
 * checks how far the retrace count moved, and waits one more retrace so the frame after the
 * scene's last step is recorded too. It then walks the recorded summary of each retrace and
 * compares its pixel hash and palette with the test pictures and palettes. The expected palettes
 * of the white pulse scene are built with FadeUploads, so they come from the same fader stepping
 * the scene uses.
 */
#include "fx/picture_flash_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/stage_rig.h"
#include "volume/volume_directory.h"

namespace tusk::fx {
namespace {

using testing::PixelsHash;
using testing::SamePalette;
using testing::StageRig;
using testing::ToPalette;

// Hashes only the pixels: the first four bytes of a test picture come before them, and the frame
// buffer comparisons below skip them the same way.
uint64_t PictureHash(int entry) { return PixelsHash(testing::TestPicture(entry).data() + 4); }

// The picture slots as the panorama leaves them: pictures 1 and 2 from the high pool.
void TakeSlots(StageRig& rig) {
  // Both slots come from the arena's high end, and the scene loads pictures 13 and 14 into them;
  // the end of the first test checks this.
  rig.buffers->picture_slot_a = rig.arena.AllocHigh(volume::kPictureBytes);
  rig.buffers->picture_slot_b = rig.arena.AllocHigh(volume::kPictureBytes);
  const std::vector<uint8_t> one = testing::TestPicture(1);
  const std::vector<uint8_t> two = testing::TestPicture(2);
  // Whole pictures, header included, are copied into the slots.
  std::copy(one.begin(), one.end(), rig.buffers->picture_slot_a);
  std::copy(two.begin(), two.end(), rig.buffers->picture_slot_b);
}

TEST(AlternatingPicturesScene, FlipsThirteenAndFourteenEveryFourRetracesAndLeavesFourteen) {
  StageRig rig;
  TakeSlots(rig);
  AlternatingPicturesScene(rig.stage);
  // An ASSERT, because the walk below would read summaries that were never recorded if the count
  // were off.
  ASSERT_EQ(rig.clock.Retrace(), 321u) << "one retrace for the upload, 40 x 8";
  // The extra retrace records frame 322, which must still show picture 14.
  rig.video.WaitRetrace();

  const Palette palette12 = ToPalette(testing::TestPalette(12));
  // Retrace 1 still shows what stood before; picture 13 then holds retraces 2..5 of each
  // group of eight and picture 14 retraces 6..9; the last one stays past the end.
  for (uint64_t r = 2; r <= 322; ++r) {
    // For example, r=2 gives (0)%8=0, so 13; r=6 gives 4, so 14; r=10 gives 0 again, so 13; r=322
    // fails r<=321, so 14.
    const bool first = r <= 321 && ((r - 2) % 8) < 4;
    EXPECT_EQ(rig.At(r).pixels_hash, PictureHash(first ? 13 : 14)) << "retrace " << r;
    // The scene's own upload of palette 12 is in force from retrace 2 on.
    EXPECT_TRUE(SamePalette(rig.At(r).palette, palette12)) << "retrace " << r;
  }
  EXPECT_TRUE(
      std::equal(rig.video.FrameBuffer(), rig.video.FrameBuffer() + 64000, testing::TestPicture(14).begin() + 4));
  const std::vector<uint8_t> p13 = testing::TestPicture(13);
  const std::vector<uint8_t> p14 = testing::TestPicture(14);
  EXPECT_TRUE(std::equal(p13.begin(), p13.end(), rig.buffers->picture_slot_a)) << "slot A holds 13 whole";
  EXPECT_TRUE(std::equal(p14.begin(), p14.end(), rig.buffers->picture_slot_b)) << "slot B holds 14 whole";
}

// The same checks run under two palettes, which shows the scene uploads none.
TEST(StillPictureScene, HoldsSeventeenForTwoHundredRetracesInThePaletteInForce) {
  // In the show the palette in force is entry 12; any other stays just as well.
  for (const int palette_entry : {12, 3}) {
    StageRig rig;
    const Palette in_force = ToPalette(testing::TestPalette(palette_entry));
    rig.video.UploadPalette(0, 256, in_force.data());
    const uint64_t start = rig.clock.Retrace();
    StillPictureScene(rig.stage);
    EXPECT_EQ(rig.clock.Retrace() - start, 200u);
    rig.video.WaitRetrace();
    // This covers 201 frames: the scene's 200 and the one recorded by the extra WaitRetrace.
    for (uint64_t r = start + 1; r <= start + 201; ++r) {
      EXPECT_EQ(rig.At(r).pixels_hash, PictureHash(17)) << "retrace " << r;
      EXPECT_TRUE(SamePalette(rig.At(r).palette, in_force)) << "no palette of its own";
    }
    const std::vector<uint8_t> p17 = testing::TestPicture(17);
    // The scene keeps picture 17, header included, in scene_picture.
    EXPECT_TRUE(std::equal(p17.begin(), p17.end(), rig.buffers->scene_picture.begin()));
  }
}

TEST(WhitePulseScene, TenPulsesToWhiteAndBackThenAnEightyStepFadeToBlack) {
  StageRig rig;
  // The scene follows the still picture in palette 12.
  const Palette palette12 = ToPalette(testing::TestPalette(12));
  // This sets up what the still picture scene leaves behind: palette 12 uploaded and picture 17's
  // pixels on screen.
  rig.video.UploadPalette(0, 256, palette12.data());
  const std::vector<uint8_t> p17 = testing::TestPicture(17);
  std::copy(p17.begin() + 4, p17.end(), rig.video.FrameBuffer());
  const uint64_t start = rig.clock.Retrace();

  WhitePulseScene(rig.stage, rig.fader);
  // 681 = 1 upload of palette 16 + 10 pulses of 30 steps up and 30 down + 80 steps to black.
  ASSERT_EQ(rig.clock.Retrace() - start, 681u);
  rig.video.WaitRetrace();

  const Palette palette16 = ToPalette(testing::TestPalette(16));
  std::vector<Palette> uploads{palette16};
  for (int pulse = 0; pulse < 10; ++pulse) {
    for (const auto& p : testing::FadeUploads(palette16, kWhitePalette, 30)) uploads.push_back(p);
    for (const auto& p : testing::FadeUploads(kWhitePalette, palette16, 30)) uploads.push_back(p);
  }
  for (const auto& p : testing::FadeUploads(palette16, kBlackPalette, 80)) uploads.push_back(p);
  ASSERT_EQ(uploads.size(), 681u);

  int white_retraces = 0;
  for (uint64_t k = 1; k <= 681; ++k) {
    // For example, upload 1 (palette 16) shows at retrace start+2.
    const auto& shown = rig.At(start + k + 1);  // upload k shows from the next retrace
    ASSERT_TRUE(SamePalette(shown.palette, uploads[k - 1])) << "upload " << k;
    EXPECT_EQ(shown.pixels_hash, PictureHash(15));
    if (SamePalette(shown.palette, kWhitePalette)) ++white_retraces;
  }
  EXPECT_EQ(white_retraces, 10) << "full white for one retrace a pulse";
  // At retrace start+1 the palette 16 upload is not yet shown, so the old frame still stands.
  EXPECT_EQ(rig.At(start + 1).pixels_hash, PictureHash(17)) << "picture 15 goes up only after palette 16";
  EXPECT_TRUE(SamePalette(rig.At(start + 1).palette, palette12));
  EXPECT_TRUE(SamePalette(rig.video.Palette(), kBlackPalette)) << "the scene ends all black";
  // Rising to 63 in 30 steps stops at 60; white shows on each pulse's 31st step.
  const Palette near_white = uploads[30];
  for (size_t i = 0; i < 768; ++i) {
    // Only channels that are 0 in palette 16 are checked, because their path runs 0 to 63.
    if (palette16[i] == 0) {
      EXPECT_EQ(near_white[i], 60) << i;
    }
  }
  EXPECT_EQ(uploads[31], kWhitePalette);
}

}  // namespace
}  // namespace tusk::fx
