#include "fx/colour_cycle_scene.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "machine/display.h"
#include "volume/entry_format.h"
#include "volume/volume_check.h"

namespace tusk::fx {

namespace {

constexpr int kSpriteEntry = volume::entries::kSprite;
constexpr int kCyclePaletteEntry = volume::entries::kCyclePalette;
constexpr int kCyclePictureEntry = volume::entries::kCycle;

constexpr int32_t kStillFrames = 400;  // stage 1: no sprite
constexpr int32_t kSlideFrames = 140;  // stages 2 and 4
constexpr int32_t kRestFrames = 800;   // stage 3
constexpr int32_t kSlideInStartX = 320;
constexpr int32_t kRestX = 180;
constexpr int32_t kTotalFrames = kStillFrames + kSlideFrames + kRestFrames + kSlideFrames;

// Indices 0 and 1 keep these colours whatever the rotation brings.
constexpr uint8_t kHeldColour0[3] = {0, 0, 0};
constexpr uint8_t kHeldColour1[3] = {60, 60, 60};

void PaletteStep(machine::VideoDevice& video, SceneBuffers& buffers, uint8_t& cycle_phase) {
  const size_t window = 3u * cycle_phase;  // at most byte 765, so the window ends by 1532
  std::memcpy(buffers.scene_palette.data(), buffers.doubled_palette.data() + window, volume::kPaletteEntryBytes);
  std::memcpy(buffers.scene_palette.data(), kHeldColour0, 3);
  std::memcpy(buffers.scene_palette.data() + 3, kHeldColour1, 3);
  video.UploadPalette(buffers.scene_palette);
  cycle_phase = static_cast<uint8_t>(cycle_phase + 1);  // 255 wraps to 0
}

}  // namespace

SpritePlacement ColourCycleSpriteAt(int32_t frame) {
  int32_t f = frame - kStillFrames;
  if (f < 0) return {};
  if (f < kSlideFrames) return {true, kSlideInStartX - f};
  f -= kSlideFrames;
  if (f < kRestFrames) return {true, kRestX};
  f -= kRestFrames;
  return {true, kRestX + f};
}

void BlitSprite(std::span<const uint8_t> image, uint8_t* frame, int32_t x, int32_t y) {
  if (image.size() < kSpriteHeadBytes) return;
  const volume::SpriteHead head = volume::ReadSpriteHead(image.data());
  const int64_t width = head.width;
  const int64_t height = head.height;
  if (width < 1 || height < 1) return;
  const std::span<const uint8_t> pixels = image.subspan(kSpriteHeadBytes);
  const auto available = static_cast<int64_t>(pixels.size());

  // Signed clipping in 64 bits: no position can overflow it.
  const int64_t x64 = x;
  const int64_t y64 = y;
  const int64_t first_row = std::max<int64_t>(0, -y64);
  const int64_t end_row = std::min<int64_t>(height, machine::kScreenHeight - y64);
  const int64_t first_column = std::max<int64_t>(0, -x64);
  const int64_t end_column = std::min<int64_t>(width, machine::kScreenWidth - x64);
  if (first_column >= end_column) return;

  for (int64_t r = first_row; r < end_row; ++r) {
    const int64_t source = r * width + first_column;
    if (source >= available) break;
    const int64_t count = std::min(end_column - first_column, available - source);
    const int64_t target = (y64 + r) * machine::kScreenWidth + x64 + first_column;
    std::memcpy(frame + target, pixels.data() + source, static_cast<size_t>(count));
  }
}

void ColourCycleScene(Stage& stage) {
  machine::VideoDevice& video = stage.video;
  SceneBuffers& buffers = stage.buffers;
  video.SetGraphicsMode();

  volume::LoadEntry(stage.volume, kCyclePictureEntry, buffers.scene_picture);
  // Only the bytes loaded are the sprite: a head claiming more is cut there.
  const uint32_t sprite_bytes = volume::LoadEntry(stage.volume, kSpriteEntry, buffers.sprite_buffer);
  const std::span<uint8_t> doubled(buffers.doubled_palette);
  volume::LoadEntry(stage.volume, kCyclePaletteEntry, doubled.first(volume::kPaletteEntryBytes));
  volume::LoadEntry(stage.volume, kCyclePaletteEntry, doubled.last(volume::kPaletteEntryBytes));
  const std::span<const uint8_t> sprite(buffers.sprite_buffer.data(), sprite_bytes);
  // A head that does not fit the entry is drawn as it stands, and said once. An entry
  // the file cuts short has had its note when the volume was opened.
  if (sprite_bytes == volume::Entry(kSpriteEntry).size) {
    const std::string fault = volume::CheckEntry(kSpriteEntry, sprite);
    if (!fault.empty()) volume::NoteEntry(stage.volume, kSpriteEntry, fault);
  }

  // Before the first upload, as the scene has always done.
  std::memcpy(video.FrameBuffer(), PicturePixels(buffers.scene_picture.data()), machine::kScreenBytes);

  uint8_t cycle_phase = 0;
  for (int32_t frame = 0; frame < kTotalFrames; ++frame) {
    const SpritePlacement placement = ColourCycleSpriteAt(frame);
    if (placement.drawn) BlitSprite(sprite, video.FrameBuffer(), placement.x, kSpriteY);
    PaletteStep(video, buffers, cycle_phase);
  }
}

}  // namespace tusk::fx
