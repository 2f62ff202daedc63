#include "app/live_show.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "music/audio_output.h"

namespace tusk::app {

ExitStatus PlayLive(Show& show, platform::LiveDisplay& display, const std::function<void()>& stop_sound) {
  return PlayLive([&show] { return show.Run(); }, display, stop_sound);
}

ExitStatus PlayLive(const std::function<ExitStatus()>& run, platform::LiveDisplay& display,
                    const std::function<void()>& stop_sound) {
  std::atomic<bool> finished{false};
  ExitStatus status = ExitStatus::Complete;
  std::exception_ptr failure;  // what stopped the show's thread, handed on to this one
  std::thread runner;
  try {
    runner = std::thread([&] {
      try {
        status = run();
      } catch (...) {
        failure = std::current_exception();
      }
      // The audio device may have been opened from this thread: what SDL keeps for it goes.
      music::AudioOutput::ReleaseThreadState();
      finished.store(true);
      display.WakeUp();
    });
  } catch (const std::system_error& error) {
    throw std::runtime_error("the show's thread cannot be started (" + error.code().message() + ")");
  }
  const platform::LiveEnd end = display.Run(finished);
  if (end == platform::LiveEnd::ShowFinished) {
    runner.join();
    display.Close();  // the terminal as it was, the show's messages below the start-up lines
    if (failure) std::rethrow_exception(failure);
    return status;
  }
  // The music stops first (its device closed, so no audio callback runs any more),
  // then the display goes, then the process.
  if (stop_sound) stop_sound();
  display.Close();
  std::fflush(stdout);
  std::_Exit(Code(end == platform::LiveEnd::Interrupted ? ExitStatus::Interrupted : ExitStatus::Complete));
}

}  // namespace tusk::app
