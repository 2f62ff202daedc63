/*
 * Sets up a volume, arena, video and display outside the show, so tests can drive single stages
 * and inspect what was presented. The StageRig constructor stores the volume in memory, enters
 * graphics mode, allocates the back buffer and opens the volume. It also installs a display hook
 * that keeps frames only at retraces named earlier by Capture, which Captured and At read back.
 * The free functions convert between volume bytes, pixels and palettes, and replay a palette fade
 * step by step.
 */
#include "support/stage_rig.h"

#include <algorithm>
#include <stdexcept>

#include "render3d/object_scenes.h"
#include "volume/volume_directory.h"

namespace tusk::testing {

std::vector<uint8_t> VolumeWith(std::vector<uint8_t> volume_bytes, int entry, const std::vector<uint8_t>& bytes) {
  const volume::VolumeEntry& row = volume::Entry(entry);
  // The replacement must match the entry's size so that later entries keep their offsets.
  if (bytes.size() != row.size) throw std::runtime_error("replacement entry of the wrong size");
  std::copy(bytes.begin(), bytes.end(), volume_bytes.begin() + row.offset);
  return volume_bytes;
}

StageRig::StageRig(const std::vector<uint8_t>& volume_bytes, Keep keep) : display(keep) {
  files.Put("tusk.vol", volume_bytes);
  video.SetGraphicsMode();
  video.AllocateBackBuffer(arena);
  opened = volume::OpenVolume(volume, arena, console, files, "tusk.vol");
  // Only retraces already keyed by Capture are stored, so Capture must be called before those
  // frames are presented.
  display.on_present = [this](const machine::DisplayFrame& frame) {
    auto it = captured_.find(frame.retrace);
    if (it != captured_.end()) it->second = frame;
  };
}

void StageRig::PrepareObjectScenes(uint8_t* background) {
  renderer->sorter.Prepare(arena, render3d::kMaxFaces);
  renderer->shade_settings = {render3d::kObjectShadeScale, render3d::kObjectShadeBase};
  buffers->picture_slot_b = background;
}

StageRig::~StageRig() {
  // Only a volume the constructor managed to open is closed.
  if (opened) volume::CloseVolume(volume, console);
}

void StageRig::Capture(std::initializer_list<uint64_t> retraces) {
  for (const uint64_t r : retraces) captured_[r] = machine::DisplayFrame{};
}

const machine::DisplayFrame& StageRig::Captured(uint64_t retrace) const {
  const auto it = captured_.find(retrace);
  // Besides a missing key, a slot whose stored frame carries another retrace number is rejected.
  if (it == captured_.end() || it->second.retrace != retrace) throw std::runtime_error("frame not captured");
  return it->second;
}

const RecordingDisplay::Summary& StageRig::At(uint64_t retrace) const {
  const auto& summaries = display.Summaries();
  // Summaries are taken to be one per retrace from retrace 1, so retrace r sits at index r - 1;
  // any other layout throws.
  if (retrace == 0 || retrace > summaries.size() || summaries[retrace - 1].retrace != retrace) {
    throw std::runtime_error("no frame recorded at that retrace");
  }
  return summaries[retrace - 1];
}

uint64_t PixelsHash(const uint8_t* pixels) { return HashBytes(pixels, machine::kScreenBytes); }

std::vector<uint8_t> PixelsOf(const std::vector<uint8_t>& picture) {
  return {picture.begin() + volume::kPictureHeaderBytes, picture.end()};
}

fx::Palette ToPalette(const std::vector<uint8_t>& bytes) {
  fx::Palette p{};
  std::copy_n(bytes.begin(), p.size(), p.begin());
  return p;
}

bool SamePalette(const machine::PaletteBytes& shown, const fx::Palette& expected) {
  return std::equal(shown.begin(), shown.end(), expected.begin());
}

std::vector<fx::Palette> FadeUploads(const fx::Palette& from, const fx::Palette& to, int32_t steps) {
  // A throwaway virtual clock and a null display let the fader run without the rig. One upload is
  // collected after each step.
  machine::FrameClock clock(machine::ClockMode::Virtual);
  machine::NullDisplay display;
  machine::VideoDevice video(clock, display);
  fx::PaletteFader fader;
  fader.Begin(from.data(), to.data(), steps);
  std::vector<fx::Palette> uploads;
  for (int32_t i = 0; i < steps; ++i) {
    fader.Step(video);
    uploads.push_back(fader.output);
  }
  return uploads;
}

}  // namespace tusk::testing
