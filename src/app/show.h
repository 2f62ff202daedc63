#pragma once
// The show: one instance of every stateful module, start-up, and the fixed sequence
// of ten scenes.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/player_link.h"
#include "fx/palette_fader.h"
#include "fx/scene_buffers.h"
#include "fx/stage.h"
#include "music/music_clock.h"
#include "music/player.h"
#include "music/soundtrack_player.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/frame_clock.h"
#include "platform/memory_arena.h"
#include "platform/out_of_memory.h"
#include "platform/video_device.h"
#include "render3d/renderer.h"
#include "volume/data_volume.h"

namespace tusk::app {

struct ShowSettings {
  platform::ClockMode clock_mode = platform::ClockMode::Virtual;
  bool player_resident = true;             // false: start as if no player were resident
  std::vector<uint8_t> soundtrack;         // the module the player plays; empty: silence
  bool mute = false;                       // play silently, with the same clock
  std::string volume_path = volume::kVolumeName;
  int console_fd = 1;                      // where console messages go outside the show's text screen
  int note_fd = 2;                         // where notes about bad data go (standard error)
  bool late_start = false;                 // virtual clock now, real time later (see SeekDisplay)
  // Told the number of each scene (an index into kSceneNames) as it begins, on the
  // show's thread.
  std::function<void(size_t scene)> scene_started;
};

// The ten scenes, in the order they play.
inline constexpr std::array<const char*, 10> kSceneNames = {
    "panorama",      "duck",           "rocket",         "alternating pictures", "still picture",
    "white pulses",  "firmware screen", "colour cycling", "banded reveal",        "closing picture"};

// Exit statuses of a show.
inline constexpr int kExitComplete = 0;
inline constexpr int kExitVolumeFailure = 1;
inline constexpr int kExitNoMemory = 3;
inline constexpr int kExitOutputLost = 4;  // the show ran, but console text could not be written
inline constexpr int kExitOutOfMemory = platform::kOutOfMemoryStatus;  // 5: memory ran out anywhere

class Show {
 public:
  Show(const ShowSettings& settings, platform::Display& display);
  ~Show();
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;

  // Start-up, then the show; returns the exit status (kExitOutOfMemory, said on the
  // notes' descriptor, when memory runs out on the way).
  int Run();

  platform::FrameClock& Clock() { return clock_; }
  platform::VideoDevice& Video() { return video_; }
  platform::MemoryArena& Arena() { return arena_; }
  fx::SceneBuffers& Buffers() { return *buffers_; }
  fx::Stage& Stage() { return stage_; }
  // The resident player, or nullptr when none is resident (a recorder pulls its audio).
  music::SoundtrackPlayer* Soundtrack() { return soundtrack_; }
  // Silences the music at once, from any thread: for a program that ends early.
  void StopAudio();

 private:
  int RunShow();
  int RunScenes();

  ShowSettings settings_;
  platform::FrameClock clock_;
  platform::VideoDevice video_;
  platform::MemoryArena arena_;
  platform::Console console_;
  std::unique_ptr<music::Player> resident_player_;
  music::SoundtrackPlayer* soundtrack_ = nullptr;  // the same player, as what it is
  music::MusicClock music_clock_;
  PlayerLink player_link_;
  volume::DataVolume volume_;
  std::unique_ptr<fx::SceneBuffers> buffers_;
  fx::PaletteFader fader_;
  render3d::Renderer renderer_;
  fx::Stage stage_;
};

}  // namespace tusk::app
