#pragma once
// A stage of its own for scene tests, benchmarks and previews: virtual time, a
// recording display, a volume in memory (the test volume unless given), console text
// and notes kept, a music clock over a player the test scripts (or none), fresh
// shared buffers, the fader and the renderer. Graphics mode is set, the back buffer
// taken and the volume opened, as the show has done by its first scene.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "fx/palette_fader.h"
#include "fx/scene_buffers.h"
#include "fx/stage.h"
#include "machine/console.h"
#include "machine/display.h"
#include "machine/file_read.h"
#include "machine/frame_clock.h"
#include "machine/memory_arena.h"
#include "machine/music_clock.h"
#include "machine/player.h"
#include "machine/video_device.h"
#include "render3d/renderer.h"
#include "support/test_support.h"
#include "volume/data_volume.h"

namespace tusk::testing {

// A player whose tick count the test scripts: each read gives script(read number,
// the frame clock's retrace), and every value given is kept.
class ScriptedPlayer final : public machine::Player {
 public:
  using Script = std::function<uint32_t(size_t read, uint64_t retrace)>;
  ScriptedPlayer(const machine::FrameClock& clock, Script script) : clock_(clock), script_(std::move(script)) {}
  void Call(uint16_t) override {}
  uint32_t Ticks() override {
    const uint32_t ticks = script_(reads_.size(), clock_.Retrace());
    reads_.push_back(ticks);
    return ticks;
  }
  void SetTicks(uint32_t) override {}
  const std::vector<uint32_t>& Reads() const { return reads_; }

 private:
  const machine::FrameClock& clock_;
  Script script_;
  std::vector<uint32_t> reads_;
};

// The test volume with one entry's bytes replaced (same size as the directory's).
std::vector<uint8_t> VolumeWith(std::vector<uint8_t> volume_bytes, int entry, const std::vector<uint8_t>& bytes);

struct StageRig {
  explicit StageRig(const std::vector<uint8_t>& volume_bytes = BuildTestVolume(), Keep keep = Keep::Summaries);
  ~StageRig();
  StageRig(const StageRig&) = delete;
  StageRig& operator=(const StageRig&) = delete;

  // The music clock reads `player` from now on (nullptr: no player).
  void UsePlayer(machine::Player* player) { music_clock.Attach(player); }

  // Keeps a full copy of the frames presented at these retraces.
  void Capture(std::initializer_list<uint64_t> retraces);
  const machine::DisplayFrame& Captured(uint64_t retrace) const;

  // The summary presented at retrace `retrace` (the recording starts at retrace 1).
  const RecordingDisplay::Summary& At(uint64_t retrace) const;

  machine::MemoryFiles files;
  machine::StringSink console_out;
  machine::StringSink notes_out;
  machine::Diagnostics notes{notes_out};
  machine::FrameClock clock{machine::ClockMode::Virtual};
  RecordingDisplay display;
  machine::VideoDevice video{clock, display};
  machine::MemoryArena arena;
  machine::Console console{&video, console_out, notes};
  volume::DataVolume volume;
  machine::MusicClock music_clock{video};
  std::unique_ptr<fx::SceneBuffers> buffers = std::make_unique<fx::SceneBuffers>();
  fx::PaletteFader fader;
  std::unique_ptr<render3d::Renderer> renderer = std::make_unique<render3d::Renderer>();
  fx::Stage stage{video, arena, console, volume, music_clock, *buffers};
  bool opened = false;  // the volume opened

  // What the object scenes find when they begin: the depth sorter prepared, the
  // objects' shading, and `background` (64004 bytes) in picture slot B.
  void PrepareObjectScenes(uint8_t* background);

 private:
  std::map<uint64_t, machine::DisplayFrame> captured_;
};

// Hash of 64000 pixels, as the recording display takes it.
uint64_t PixelsHash(const uint8_t* pixels);
// The pixels of a picture (behind its header).
std::vector<uint8_t> PixelsOf(const std::vector<uint8_t>& picture);
fx::Palette ToPalette(const std::vector<uint8_t>& bytes);
bool SamePalette(const machine::PaletteBytes& shown, const fx::Palette& expected);

// Every palette a fade of `steps` steps from `from` to `to` uploads, by the fader.
std::vector<fx::Palette> FadeUploads(const fx::Palette& from, const fx::Palette& to, int32_t steps);

}  // namespace tusk::testing
