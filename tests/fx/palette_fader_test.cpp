/*
 * Tests the palette fader: Begin records the two palettes and the step count without uploading
 * anything, and each Step uploads one palette and waits one retrace. The Fade helper runs a whole
 * fade on a virtual clock and collects every upload. The tests check the first and last uploads
 * and the per-step fixed-point arithmetic, whose truncation leaves fade-ins short of their target.
 */
#include "fx/palette_fader.h"

#include <gtest/gtest.h>

#include <vector>

#include "fx/scene_buffers.h"
#include "support/test_support.h"

namespace tusk::fx {
namespace {

using machine::PaletteBytes;

// Runs a whole fade and returns every palette it uploaded.
std::vector<PaletteBytes> Fade(const Palette& from, const Palette& to, int steps) {
  // A virtual clock makes the retrace count exact, so the one-retrace-per-step rule can be checked
  // without real waiting.
  machine::FrameClock clock(machine::ClockMode::Virtual);
  testing::RecordingDisplay display(false);
  machine::VideoDevice video(clock, display);
  video.SetGraphicsMode();
  PaletteFader fader;
  std::vector<PaletteBytes> uploads;
  fader.Begin(from.data(), to.data(), steps);
  EXPECT_EQ(video.Palette(), machine::DefaultVgaPalette()) << "begin alone uploads nothing";
  for (int i = 0; i < steps; ++i) {
    fader.Step(video);
    uploads.push_back(video.Palette());
    // The fader's output buffer must match what reached the video device after every step.
    EXPECT_TRUE(std::equal(fader.output.begin(), fader.output.end(), video.Palette().begin()));
  }
  EXPECT_EQ(clock.Retrace(), static_cast<uint64_t>(steps)) << "one retrace a step";
  return uploads;
}

Palette Ramp() {
  Palette p{};
  // Cycles through every 6-bit component value 0..63, so each value gets faded.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i % 64);
  return p;
}

PaletteBytes Filled(uint8_t v) {
  PaletteBytes p{};
  p.fill(v);
  return p;
}

// Over 256 steps a component v rises by v*256 per step in 16.16 fixed point, so the last upload
// (step 256) is (255*v*256)>>16, which is v-1 for any v of 1 or more.
TEST(PaletteFader, FadeInOver256StepsEndsOneBelowEveryNonZeroComponent) {
  const Palette target = Ramp();
  const auto uploads = Fade(kBlackPalette, target, 256);
  EXPECT_EQ(uploads.front(), Filled(0)) << "the first step uploads `from` exactly";
  for (size_t i = 0; i < 768; ++i) EXPECT_EQ(uploads.back()[i], target[i] == 0 ? 0 : target[i] - 1) << i;
}

TEST(PaletteFader, FadesToBlackOver250Or80StepsEndExactlyBlack) {
  for (const int steps : {250, 80}) {
    const auto uploads = Fade(Ramp(), kBlackPalette, steps);
    EXPECT_TRUE(std::equal(uploads.front().begin(), uploads.front().end(), Ramp().begin()));
    EXPECT_EQ(uploads.back(), Filled(0)) << steps;
  }
}

TEST(PaletteFader, ThirtyStepPulsesStopWellShortOfTheirTarget) {
  const auto up = Fade(kBlackPalette, kWhitePalette, 30);
  EXPECT_EQ(up[1], Filled(2));
  // From 0 to 63 the delta is 137625, and the last upload (step 30) is (29*137625)>>16 = 60.
  EXPECT_EQ(up[29], Filled(60));
  const auto down = Fade(kWhitePalette, kBlackPalette, 30);
  EXPECT_EQ(down[0], Filled(63));
  EXPECT_EQ(down[1], Filled(60));
  EXPECT_EQ(down[29], Filled(2));
}

TEST(PaletteFader, AFadeToItselfUploadsTheSamePaletteEveryStep) {
  const Palette p = Ramp();
  for (const auto& upload : Fade(p, p, 80)) EXPECT_TRUE(std::equal(upload.begin(), upload.end(), p.begin()));
}

TEST(PaletteFader, StepsFollowTheTruncatedDelta) {
  // A rise of 1 over 30 steps: delta 65536 / 30 = 2184, component k-1 steps in.
  Palette from{}, to{};
  to[0] = 1;
  to[1] = 63;
  from[2] = 63;
  const auto uploads = Fade(from, to, 30);
  for (int k = 1; k <= 30; ++k) {
    EXPECT_EQ(uploads[static_cast<size_t>(k - 1)][0], ((k - 1) * 2184) >> 16);
    EXPECT_EQ(uploads[static_cast<size_t>(k - 1)][1], ((k - 1) * 137625) >> 16);
    // A falling component subtracts from 63<<16, so step 30 gives (4128768-3991125)>>16 = 2, as in
    // the white-to-black pulse.
    EXPECT_EQ(uploads[static_cast<size_t>(k - 1)][2], (63 * 65536 - (k - 1) * 137625) >> 16);
  }
}

}  // namespace
}  // namespace tusk::fx
