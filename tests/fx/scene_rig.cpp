/*
 * Implements the scene rig and the helpers the scene tests compare against. The constructor writes
 * the volume into the temporary directory, attaches the music clock to the player, sets up video,
 * opens the volume and installs a present hook. That hook fills frames only for retraces
 * registered with Capture. FadeUploads runs its own PaletteFader on a throwaway virtual clock and
 * null display, so the expected fades follow the same stepping code the scenes use.
 */
#include "scene_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "volume/volume_directory.h"

namespace tusk::fx::scenetest {

// Takes the volume by value and returns the changed copy. A replacement of a different size
// throws, so every other entry keeps its offset.
std::vector<uint8_t> VolumeWith(std::vector<uint8_t> volume_bytes, int entry, const std::vector<uint8_t>& bytes) {
  const volume::VolumeEntry& row = volume::Entry(entry);
  if (bytes.size() != row.size) throw std::runtime_error("replacement entry of the wrong size");
  std::copy(bytes.begin(), bytes.end(), volume_bytes.begin() + row.offset);
  return volume_bytes;
}

SceneRig::SceneRig(const std::vector<uint8_t>& volume_bytes, music::Player* player) {
  testing::WriteFile(dir / "tusk.vol", volume_bytes);
  music_clock.Attach(player);
  video.SetGraphicsMode();
  video.AllocateBackBuffer(arena);
  if (!volume::OpenVolume(volume, arena, console, (dir / "tusk.vol").string())) {
    throw std::runtime_error("cannot open the test volume");
  }
  // find rather than operator[]: only retraces registered beforehand are stored, not every frame.
  display.on_present = [this](const platform::DisplayFrame& frame) {
    auto it = captured_.find(frame.retrace);
    if (it != captured_.end()) it->second = frame;
  };
}

SceneRig::~SceneRig() { volume::CloseVolume(volume, console); }

void SceneRig::Capture(std::initializer_list<uint64_t> retraces) {
  // The placeholder keeps its default retrace until presented, and Captured rejects a frame whose
  // retrace does not match.
  for (const uint64_t r : retraces) captured_[r] = platform::DisplayFrame{};
}

const platform::DisplayFrame& SceneRig::Captured(uint64_t retrace) const {
  const auto it = captured_.find(retrace);
  if (it == captured_.end() || it->second.retrace != retrace) throw std::runtime_error("frame not captured");
  return it->second;
}

const testing::RecordingDisplay::Summary& SceneRig::At(uint64_t retrace) const {
  const auto& summaries = display.Summaries();
  // The recording starts at retrace 1, so At(5) reads summaries[4]; the retrace check catches a
  // gap in the recording.
  if (retrace == 0 || retrace > summaries.size() || summaries[retrace - 1].retrace != retrace) {
    throw std::runtime_error("no frame recorded at that retrace");
  }
  return summaries[retrace - 1];
}

uint64_t PixelsHash(const uint8_t* pixels) { return testing::HashBytes(pixels, platform::kScreenBytes); }

std::vector<uint8_t> PixelsOf(const std::vector<uint8_t>& picture) {
  return {picture.begin() + volume::kPictureHeaderBytes, picture.end()};
}

Palette ToPalette(const std::vector<uint8_t>& bytes) {
  Palette p{};
  // Copies exactly p.size() bytes, so bytes must hold at least that many.
  std::copy_n(bytes.begin(), p.size(), p.begin());
  return p;
}

bool SamePalette(const platform::PaletteBytes& shown, const Palette& expected) {
  return std::equal(shown.begin(), shown.end(), expected.begin());
}

std::vector<Palette> FadeUploads(const Palette& from, const Palette& to, int32_t steps) {
  // A private clock and display keep this fade off the rig's recording.
  platform::FrameClock clock(platform::ClockMode::Virtual);
  platform::NullDisplay display;
  platform::VideoDevice video(clock, display);
  PaletteFader fader;
  fader.begin(from.data(), to.data(), steps);
  std::vector<Palette> uploads;
  // Each step's output is kept; a steps value of zero or less gives an empty list.
  for (int32_t i = 0; i < steps; ++i) {
    fader.step(video);
    uploads.push_back(fader.output);
  }
  return uploads;
}

}  // namespace tusk::fx::scenetest
