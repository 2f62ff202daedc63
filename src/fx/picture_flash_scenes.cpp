/*
 * Plays three fixed-length picture scenes: entries from the stage's volume are loaded into the
 * shared scene buffers, copied into the frame buffer without their header, and held there by
 * waiting on retraces or by stepping the palette fader. AlternatingPicturesScene decodes through
 * picture_slot_a and picture_slot_b, so both must already point at blocks.
 */
#include "fx/picture_flash_scenes.h"

#include <cstring>

#include "volume/rle.h"

namespace tusk::fx {

namespace {

constexpr int kAlternatingPaletteEntry = volume::entries::kFlashPalette;
constexpr int kAlternatingFirstEntry = volume::entries::kAlternateA;
constexpr int kAlternatingSecondEntry = volume::entries::kAlternateB;
constexpr int kAlternations = 40;
constexpr int kAlternationRetraces = 4;

constexpr int kStillPictureEntry = volume::entries::kStill;
constexpr int kStillRetraces = 200;

constexpr int kPulsePictureEntry = volume::entries::kPulse;
constexpr int kPulsePaletteEntry = volume::entries::kPulsePalette;
constexpr int kPulses = 10;
constexpr int32_t kPulseSteps = 30;
constexpr int32_t kFadeOutSteps = 80;

// One block copy, not synchronised with the retrace.
void ShowPicture(machine::VideoDevice& video, const uint8_t* picture) {
  std::memcpy(video.FrameBuffer(), PicturePixels(picture), machine::kScreenBytes);
}

// Begin sets the endpoints and step count, then exactly `steps` calls to Step follow; with 0 steps
// only Begin runs.
void Fade(machine::VideoDevice& video, PaletteFader& fader, const Palette& from, const Palette& to, int32_t steps) {
  fader.Begin(from.data(), to.data(), steps);
  for (int32_t i = 0; i < steps; ++i) fader.Step(video);
}

}  // namespace

void AlternatingPicturesScene(Stage& stage) {
  machine::VideoDevice& video = stage.video;
  SceneBuffers& buffers = stage.buffers;
  // Both pictures are decoded before anything is shown, so the flipping loop below only copies.
  volume::LoadRlePicture(stage.volume, kAlternatingFirstEntry, PictureSpan(buffers.picture_slot_a));
  volume::LoadRlePicture(stage.volume, kAlternatingSecondEntry, PictureSpan(buffers.picture_slot_b));
  volume::LoadEntry(stage.volume, kAlternatingPaletteEntry, buffers.scene_palette);
  video.UploadPalette(buffers.scene_palette);
  // Each pass shows both pictures for 4 retraces each: 40 x 2 x 4 = 320 retraces of waiting,
  // ending on the second picture.
  for (int i = 0; i < kAlternations; ++i) {
    ShowPicture(video, buffers.picture_slot_a);
    video.WaitFrames(kAlternationRetraces);
    ShowPicture(video, buffers.picture_slot_b);
    video.WaitFrames(kAlternationRetraces);
  }
}

void StillPictureScene(Stage& stage) {
  machine::VideoDevice& video = stage.video;
  SceneBuffers& buffers = stage.buffers;
  // Overwrites whatever an earlier scene left in scene_picture.
  volume::LoadRlePicture(stage.volume, kStillPictureEntry, buffers.scene_picture);
  ShowPicture(video, buffers.scene_picture.data());
  for (int i = 0; i < kStillRetraces; ++i) video.WaitRetrace();
}

void WhitePulseScene(Stage& stage, PaletteFader& fader) {
  machine::VideoDevice& video = stage.video;
  SceneBuffers& buffers = stage.buffers;
  // Unlike the other pictures, this one is loaded raw, not RLE-decoded.
  volume::LoadEntry(stage.volume, kPulsePictureEntry, buffers.scene_picture);
  volume::LoadEntry(stage.volume, kPulsePaletteEntry, buffers.scene_palette);
  // The palette first, so picture 15 never shows in the palette before it.
  video.UploadPalette(buffers.scene_palette);
  ShowPicture(video, buffers.scene_picture.data());
  // Each pulse is 30 steps to white and 30 back: 10 pulses give 600 fader steps, and the fade to
  // black adds 80, so 680 in all.
  for (int i = 0; i < kPulses; ++i) {
    Fade(video, fader, buffers.scene_palette, kWhitePalette, kPulseSteps);
    Fade(video, fader, kWhitePalette, buffers.scene_palette, kPulseSteps);
  }
  Fade(video, fader, buffers.scene_palette, kBlackPalette, kFadeOutSteps);
}

}  // namespace tusk::fx
