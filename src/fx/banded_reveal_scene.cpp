/*
 * Plays the last two scenes from volume entries. BandedRevealScene loads the reveal picture and
 * palette, then, for each band, clears the frame, copies in only that band's rows and fades them
 * in from black and back out through the shared PaletteFader. ClosingPictureScene loads the
 * closing picture and palette, uploads the palette at once and holds the picture. Both load into
 * the stage's scene_picture and scene_palette buffers, so each scene overwrites what the one
 * before left there.
 */
#include "fx/banded_reveal_scene.h"

#include <cstring>

#include "volume/volume_directory.h"

namespace tusk::fx {

namespace {

constexpr int kRevealPictureEntry = volume::entries::kReveal;
constexpr int kRevealPaletteEntry = volume::entries::kRevealPalette;
constexpr int kClosingPictureEntry = volume::entries::kClosing;
constexpr int kClosingPaletteEntry = volume::entries::kClosingPalette;
// Band b starts b times this many bytes into the frame, so band 5, the last, starts at byte 46400.
constexpr int32_t kBandBytes = kRevealBandRows * machine::kScreenWidth;  // 9280
constexpr int32_t kBandFadeSteps = 250;
constexpr int kClosingRetraces = 2000;

void ClearFrame(machine::VideoDevice& video) { std::memset(video.FrameBuffer(), 0, machine::kScreenBytes); }

void Fade(machine::VideoDevice& video, PaletteFader& fader, const Palette& from, const Palette& to, int32_t steps) {
  fader.Begin(from.data(), to.data(), steps);
  // Each step uploads a palette and takes one retrace, so a 250-step fade lasts 250 retraces.
  for (int32_t i = 0; i < steps; ++i) fader.Step(video);
}

}  // namespace

void BandedRevealScene(Stage& stage, PaletteFader& fader) {
  machine::VideoDevice& video = stage.video;
  SceneBuffers& buffers = stage.buffers;
  video.UploadPalette(kBlackPalette);
  ClearFrame(video);
  volume::LoadEntry(stage.volume, kRevealPictureEntry, buffers.scene_picture);
  volume::LoadEntry(stage.volume, kRevealPaletteEntry, buffers.scene_palette);
  ClearFrame(video);
  // Every clear and copy falls while the palette shown is exactly black (the upload
  // above, then the last step of each fade-out), so each band appears only by its fade.
  for (int32_t band = 0; band < kRevealBands; ++band) {
    ClearFrame(video);
    const int32_t at = band * kBandBytes;
    std::memcpy(video.FrameBuffer() + at, PicturePixels(buffers.scene_picture.data()) + at, kBandBytes);
    Fade(video, fader, kBlackPalette, buffers.scene_palette, kBandFadeSteps);
    Fade(video, fader, buffers.scene_palette, kBlackPalette, kBandFadeSteps);
  }
}

void ClosingPictureScene(Stage& stage) {
  machine::VideoDevice& video = stage.video;
  SceneBuffers& buffers = stage.buffers;
  volume::LoadEntry(stage.volume, kClosingPictureEntry, buffers.scene_picture);
  volume::LoadEntry(stage.volume, kClosingPaletteEntry, buffers.scene_palette);
  video.UploadPalette(buffers.scene_palette);
  std::memcpy(video.FrameBuffer(), PicturePixels(buffers.scene_picture.data()), machine::kScreenBytes);
  // The picture is held for the whole wait, with no fade out.
  for (int i = 0; i < kClosingRetraces; ++i) video.WaitRetrace();
}

}  // namespace tusk::fx
