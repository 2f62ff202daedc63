#pragma once
// A stage of its own for scene tests: virtual time, a recording display, a test volume
// in a temporary directory, a music clock over a scripted player, fresh shared buffers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "fx/palette_fader.h"
#include "fx/scene_buffers.h"
#include "fx/stage.h"
#include "music/music_clock.h"
#include "music/player.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/frame_clock.h"
#include "platform/memory_arena.h"
#include "platform/video_device.h"
#include "support/test_support.h"
#include "volume/data_volume.h"

namespace tusk::fx::scenetest {

// A player whose tick count the test decides: Ticks() gives ticks(read index).
class ScriptedPlayer final : public music::Player {
 public:
  explicit ScriptedPlayer(std::function<uint32_t(size_t)> ticks) : ticks_(std::move(ticks)) {}
  void Call(uint16_t) override {}
  uint32_t Ticks() override { return ticks_(reads_++); }
  void SetTicks(uint32_t) override {}
  size_t Reads() const { return reads_; }

 private:
  std::function<uint32_t(size_t)> ticks_;
  size_t reads_ = 0;
};

// The test volume with one entry's bytes replaced (same size as the directory's).
std::vector<uint8_t> VolumeWith(std::vector<uint8_t> volume_bytes, int entry, const std::vector<uint8_t>& bytes);

struct SceneRig {
  explicit SceneRig(const std::vector<uint8_t>& volume_bytes = testing::BuildTestVolume(),
                    music::Player* player = nullptr);
  ~SceneRig();

  // Keeps a full copy of the frames presented at these retraces.
  void Capture(std::initializer_list<uint64_t> retraces);
  const platform::DisplayFrame& Captured(uint64_t retrace) const;

  // The summary presented at retrace `retrace` (the recording starts at retrace 1).
  const testing::RecordingDisplay::Summary& At(uint64_t retrace) const;

  testing::TempDir dir;
  platform::FrameClock clock{platform::ClockMode::Virtual};
  testing::RecordingDisplay display{false};
  platform::VideoDevice video{clock, display};
  platform::MemoryArena arena;
  platform::Console console{&video, 2};
  volume::DataVolume volume;
  music::MusicClock music_clock{video};
  std::unique_ptr<SceneBuffers> buffers = std::make_unique<SceneBuffers>();
  PaletteFader fader;
  Stage stage{video, arena, console, volume, music_clock, *buffers};

 private:
  std::map<uint64_t, platform::DisplayFrame> captured_;
};

// Hash of 64000 pixels, as the recording display takes it.
uint64_t PixelsHash(const uint8_t* pixels);
// The pixels of a picture (behind its header).
std::vector<uint8_t> PixelsOf(const std::vector<uint8_t>& picture);
Palette ToPalette(const std::vector<uint8_t>& bytes);
bool SamePalette(const platform::PaletteBytes& shown, const Palette& expected);

// Every palette a fade of `steps` steps from `from` to `to` uploads, by the fader.
std::vector<Palette> FadeUploads(const Palette& from, const Palette& to, int32_t steps);

}  // namespace tusk::fx::scenetest
