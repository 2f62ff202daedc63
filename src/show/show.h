#pragma once
// The show: one instance of every stateful module, start-up, and the fixed sequence
// of ten scenes. It is handed the machine it runs on (the ports) and picks nothing
// itself: which clock, display, player, console and files these are is the caller's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
#include "show/exit_status.h"
#include "show/player_link.h"
#include "show/show_sequence.h"
#include "volume/data_volume.h"

namespace tusk::app {

// The machine the show runs on.
struct ShowPorts {
  machine::FrameClock& clock;
  machine::Display& display;
  machine::Player* player;            // the resident music player; nullptr: none is resident
  machine::ByteSink& console;         // standard output, outside the show's text screen
  const machine::Diagnostics& notes;  // notes about bad data (standard error)
  machine::FileService& files;        // where the data volume is read
};

struct ShowSettings {
  std::string volume_path = volume::kVolumeName;
  // Told the number of each scene (an index into kShowSequence) as it begins, on the
  // show's thread.
  std::function<void(size_t scene)> scene_started;
};

class Show {
 public:
  explicit Show(const ShowPorts& ports, ShowSettings settings = {});
  ~Show();
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;

  // Start-up, then the show. Running out of memory on the way is said as such and
  // ends the show with its own status.
  ExitStatus Run();

  machine::FrameClock& Clock() { return clock_; }
  machine::VideoDevice& Video() { return video_; }
  machine::MemoryArena& Arena() { return arena_; }
  fx::SceneBuffers& Buffers() { return *buffers_; }
  fx::Stage& Stage() { return stage_; }

 private:
  ExitStatus RunShow();
  ExitStatus RunScenes();

  ShowSettings settings_;
  machine::FrameClock& clock_;
  machine::FileService& files_;
  machine::VideoDevice video_;
  machine::MemoryArena arena_;
  machine::Console console_;
  machine::MusicClock music_clock_;
  PlayerLink player_link_;
  volume::DataVolume volume_;
  std::unique_ptr<fx::SceneBuffers> buffers_;
  fx::PaletteFader fader_;
  render3d::Renderer renderer_;
  fx::Stage stage_;
};

}  // namespace tusk::app
