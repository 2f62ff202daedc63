#include "fx/panorama_scene.h"

#include <algorithm>
#include <cstring>

#include "volume/rle.h"

namespace tusk::fx {

namespace {

constexpr int32_t kScreenWidth = machine::kScreenWidth;
constexpr int32_t kScreenHeight = machine::kScreenHeight;
constexpr int kPanoramaPaletteEntry = volume::entries::kPanoramaPalette;
constexpr int kLeftPictureEntry = volume::entries::kPanoramaLeft;
constexpr int kRightPictureEntry = volume::entries::kPanoramaRight;
constexpr int32_t kFadeInSteps = 256;
constexpr int32_t kTicksPerColumn = 3;

// Lays row r of the left picture at strip columns 0..319 and row r of the right one at
// 320..639.
void FillStrip(uint8_t* strip, const uint8_t* left_picture, const uint8_t* right_picture) {
  const uint8_t* left = PicturePixels(left_picture);
  const uint8_t* right = PicturePixels(right_picture);
  for (int32_t r = 0; r < kScreenHeight; ++r) {
    std::memcpy(strip + r * kStripWidth, left + r * kScreenWidth, kScreenWidth);
  }
  for (int32_t r = 0; r < kScreenHeight; ++r) {
    std::memcpy(strip + r * kStripWidth + kScreenWidth, right + r * kScreenWidth, kScreenWidth);
  }
}

void CopyWindow(const uint8_t* strip, int32_t offset, uint8_t* frame) {
  for (int32_t r = 0; r < kScreenHeight; ++r) {
    std::memcpy(frame + r * kScreenWidth, strip + r * kStripWidth + offset, kScreenWidth);
  }
}

}  // namespace

int32_t PanoramaOffset(uint32_t elapsed_ticks) {
  // Signed, as the show counts it; a clock that wrapped past 2^32 still gives the right
  // difference because the subtraction that produced `elapsed_ticks` wraps too.
  const auto signed_ticks = static_cast<int32_t>(elapsed_ticks);
  // The clock only grows, so the lower bound never bites in the show; it keeps a
  // clock set back under the scene from reading before the strip.
  return std::clamp(signed_ticks / kTicksPerColumn, int32_t{0}, kPanoramaMaxOffset);
}

void PanoramaScene(Stage& stage, PaletteFader& fader) {
  machine::VideoDevice& video = stage.video;
  machine::MemoryArena& arena = stage.arena;
  SceneBuffers& buffers = stage.buffers;

  volume::LoadEntry(stage.volume, kPanoramaPaletteEntry, buffers.scene_palette);

  // Taken before the mark: the later scenes keep using both slots.
  buffers.picture_slot_a = arena.AllocHigh(volume::kPictureBytes);
  buffers.picture_slot_b = arena.AllocHigh(volume::kPictureBytes);
  volume::LoadRlePicture(stage.volume, kLeftPictureEntry, PictureSpan(buffers.picture_slot_a));
  volume::LoadRlePicture(stage.volume, kRightPictureEntry, PictureSpan(buffers.picture_slot_b));

  arena.MarkHigh();
  uint8_t* const strip = arena.AllocHigh(kPanoramaStripBytes);
  FillStrip(strip, buffers.picture_slot_a, buffers.picture_slot_b);

  // Picture 1 goes up under a black palette, then rises from black.
  video.UploadPalette(kBlackPalette);
  uint8_t* const back_buffer = video.BackBuffer();
  std::memcpy(back_buffer, PicturePixels(buffers.picture_slot_a), machine::kScreenBytes);
  video.FlipBackBuffer();
  fader.Begin(kBlackPalette.data(), buffers.scene_palette.data(), kFadeInSteps);
  for (int32_t i = 0; i < kFadeInSteps; ++i) fader.Step(video);

  // As fast as frames can be drawn; the video device paces the clock reads and flips,
  // so each frame lasts until the next retrace and what is shown is the latest frame.
  const uint32_t scroll_start_ticks = stage.clock.Read();
  int32_t offset = 0;
  do {
    offset = PanoramaOffset(stage.clock.Read() - scroll_start_ticks);
    CopyWindow(strip, offset, back_buffer);
    video.FlipBackBuffer();
  } while (offset < kPanoramaLastOffset);

  arena.ReleaseHigh();
}

}  // namespace tusk::fx
