#include "app/show.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "fx/banded_reveal_scene.h"
#include "fx/colour_cycle_scene.h"
#include "fx/firmware_boot_scene.h"
#include "fx/panorama_scene.h"
#include "fx/picture_flash_scenes.h"
#include "platform/out_of_memory.h"
#include "render3d/object_scenes.h"

namespace tusk::app {

namespace {
constexpr const char* kWaitingMessage = "Waiting for Tonbox to start....$";
constexpr const char* kGoMessage = "\n\rGO!\r\nPress a key to end .$";
constexpr const char* kAbsentMessage = "Tonbox is not present!$";

// Console text that could not be written (standard output closed, or a pipe whose
// reader has gone) is said once on standard error, and the run does not count as
// complete: the show plays on, but nobody may take its output for whole.
int Finish(const platform::Console& console, int status) {
  if (console.OutputError() == 0) return status;
  console.Note(std::string("cannot write to standard output (") + std::strerror(console.OutputError()) +
               "): console messages were lost");
  return status == kExitComplete ? kExitOutputLost : status;
}
}  // namespace

Show::Show(const ShowSettings& settings, platform::Display& display)
    : settings_(settings),
      clock_(settings.clock_mode),
      video_(clock_, display),
      console_(&video_, settings.console_fd, settings.note_fd),
      resident_player_(settings.player_resident
                           ? std::make_unique<music::SoundtrackPlayer>(clock_, std::move(settings_.soundtrack), settings.mute,
                                                                     settings.note_fd, settings.late_start)
                           : nullptr),
      soundtrack_(static_cast<music::SoundtrackPlayer*>(resident_player_.get())),
      music_clock_(video_),
      player_link_(music_clock_, resident_player_.get()),
      buffers_(std::make_unique<fx::SceneBuffers>()),
      stage_{video_, arena_, console_, volume_, music_clock_, *buffers_} {}

Show::~Show() = default;

void Show::StopAudio() {
  if (soundtrack_ != nullptr) soundtrack_->StopAudio();
}

int Show::Run() {
  // Whatever display runs the show, on whatever thread: running out of memory ends
  // the show with its own status, said as such.
  try {
    return RunShow();
  } catch (const std::bad_alloc&) {
    platform::SayOutOfMemory(settings_.note_fd, "tusk");
    return kExitOutOfMemory;
  }
}

int Show::RunShow() {
  // The pools are reserved up front, so no request of the show can fail later.
  if (!arena_.CanHold(platform::kHighMemoryPeak, platform::kLowMemoryPeak)) {
    std::fprintf(stderr, "tusk: cannot reserve the %zu + %zu bytes of memory the show needs\n",
                 platform::kHighMemoryPeak, platform::kLowMemoryPeak);
    return kExitNoMemory;
  }
  if (!player_link_.DetectPlayer()) {
    console_.PrintString(kAbsentMessage);
    return Finish(console_, kExitComplete);
  }
  console_.PrintString(kWaitingMessage);
  player_link_.CallPlayer(music::kPlayerLoad);
  player_link_.CallPlayer(music::kPlayerStart);
  player_link_.WaitForPlayerStart();
  console_.PrintString(kGoMessage);
  return Finish(console_, RunScenes());
}

int Show::RunScenes() {
  video_.SetGraphicsMode();
  video_.AllocateBackBuffer(arena_);
  if (!volume::OpenVolume(volume_, arena_, console_, settings_.volume_path)) return kExitVolumeFailure;
  renderer_.sorter.prepare(arena_, render3d::kMaxFaces);

  const std::array<std::function<void()>, kSceneNames.size()> scenes = {
      [&] { fx::PanoramaScene(stage_, fader_); },
      [&] { render3d::DuckScene(stage_, renderer_); },
      [&] { render3d::RocketScene(stage_, renderer_); },
      [&] { fx::AlternatingPicturesScene(stage_); },
      [&] { fx::StillPictureScene(stage_); },
      [&] { fx::WhitePulseScene(stage_, fader_); },
      [&] { fx::FirmwareBootScene(stage_); },
      [&] { fx::ColourCycleScene(stage_); },
      [&] { fx::BandedRevealScene(stage_, fader_); },
      [&] { fx::ClosingPictureScene(stage_); },
  };
  for (size_t scene = 0; scene < scenes.size(); ++scene) {
    if (settings_.scene_started) settings_.scene_started(scene);
    scenes[scene]();
  }

  volume::CloseVolume(volume_, console_);
  video_.SetTextMode();
  return kExitComplete;
}

}  // namespace tusk::app
