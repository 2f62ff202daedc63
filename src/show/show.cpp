#include "show/show.h"

#include <cstring>
#include <new>
#include <string>

namespace tusk::app {

namespace {
constexpr const char* kWaitingMessage = "Waiting for Tonbox to start....$";
constexpr const char* kGoMessage = "\n\rGO!\r\nPress a key to end .$";
constexpr const char* kAbsentMessage = "Tonbox is not present!$";

// Console text that could not be written (standard output closed, or a pipe whose
// reader has gone) is said once on standard error, and the run does not count as
// complete: the show plays on, but nobody may take its output for whole.
ExitStatus Finish(const machine::Console& console, ExitStatus status) {
  if (console.OutputError() == 0) return status;
  console.Note(std::string("cannot write to standard output (") + std::strerror(console.OutputError()) +
               "): console messages were lost");
  return status == ExitStatus::Complete ? ExitStatus::OutputFailed : status;
}
}  // namespace

Show::Show(const ShowPorts& ports, ShowSettings settings)
    : settings_(std::move(settings)),
      clock_(ports.clock),
      files_(ports.files),
      video_(ports.clock, ports.display),
      console_(&video_, ports.console, ports.notes),
      music_clock_(video_),
      player_link_(music_clock_, ports.player),
      buffers_(std::make_unique<fx::SceneBuffers>()),
      stage_{video_, arena_, console_, volume_, music_clock_, *buffers_} {}

Show::~Show() = default;

ExitStatus Show::Run() {
  // Whatever display runs the show, on whatever thread: running out of memory ends the
  // show with its own status, said as such.
  try {
    return RunShow();
  } catch (const std::bad_alloc&) {
    console_.Notes().SayOutOfMemory();
    return ExitStatus::OutOfMemory;
  }
}

ExitStatus Show::RunShow() {
  // The pools are reserved up front, so no request of the show can fail later.
  if (!arena_.CanHold(machine::kHighMemoryPeak, machine::kLowMemoryPeak)) {
    console_.Note("cannot reserve the " + std::to_string(machine::kHighMemoryPeak) + " + " +
                  std::to_string(machine::kLowMemoryPeak) + " bytes of memory the show needs");
    return ExitStatus::NoMemory;
  }
  if (!player_link_.DetectPlayer()) {
    console_.PrintString(kAbsentMessage);
    return Finish(console_, ExitStatus::Complete);
  }
  console_.PrintString(kWaitingMessage);
  player_link_.CallPlayer(machine::kPlayerLoad);
  player_link_.CallPlayer(machine::kPlayerStart);
  player_link_.WaitForPlayerStart();
  console_.PrintString(kGoMessage);
  return Finish(console_, RunScenes());
}

ExitStatus Show::RunScenes() {
  video_.SetGraphicsMode();
  video_.AllocateBackBuffer(arena_);
  if (!volume::OpenVolume(volume_, arena_, console_, files_, settings_.volume_path)) return ExitStatus::VolumeFailure;
  renderer_.sorter.Prepare(arena_, render3d::kMaxFaces);

  SceneKit kit{stage_, fader_, renderer_};
  for (size_t scene = 0; scene < kShowSequence.size(); ++scene) {
    // A show ended early (FrameClock::RunOut) ends between two scenes.
    if (clock_.RunningOut()) break;
    if (settings_.scene_started) settings_.scene_started(scene);
    kShowSequence[scene].run(kit);
  }

  volume::CloseVolume(volume_, console_);
  video_.SetTextMode();
  return ExitStatus::Complete;
}

}  // namespace tusk::app
