// tusk: plays the show.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/options.h"
#include "app/recording.h"
#include "app/seek_display.h"
#include "app/show.h"
#include "music/audio_output.h"
#include "music/module_renderer.h"
#include "music/soundtrack_search.h"
#include "platform/display.h"
#include "platform/out_of_memory.h"
#include "platform/standard_streams.h"
#include "platform/terminal_display.h"
#include "platform/window_display.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

std::string VolumePath(const tusk::app::Options& options) {
  if (options.data_dir.empty()) return tusk::volume::kVolumeName;
  std::string path = options.data_dir;
  if (path.back() != '/') path += '/';
  return path + tusk::volume::kVolumeName;
}

// A late start that never came: the show ended first.
void ReportMissedStart(const tusk::app::SeekDisplay& shown) {
  if (shown.Live()) return;
  std::fprintf(stderr, "tusk: the show ended before %.3f s, where watching was to start\n",
               tusk::app::RetraceSeconds(shown.StartRetrace()));
}

// Runs the show on a thread of its own: its status is kept in `status`, then
// `finished` is set and `wake` tells the display's loop.
std::thread StartShowThread(tusk::app::Show& show, int& status, std::atomic<bool>& finished, void (*wake)()) {
  return std::thread([&show, &status, &finished, wake] {
    status = show.Run();
    tusk::music::AudioOutput::ReleaseThreadState();
    finished.store(true);
    wake();
  });
}

int RunInWindow(tusk::app::ShowSettings settings, std::unique_ptr<tusk::platform::WindowDisplay> window,
                uint64_t start_retrace) {
  // Up to a late start the clock is virtual; the seek display takes it live.
  tusk::app::SeekDisplay shown(*window, start_retrace);
  tusk::app::Show show(tusk::app::LiveSettings(settings, start_retrace), shown);
  shown.Attach(show.Clock(), show.Soundtrack());
  std::atomic<bool> finished{false};
  int status = tusk::app::kExitComplete;
  // The show runs on its own thread; this one keeps the window alive and presents.
  std::thread runner = StartShowThread(show, status, finished, tusk::platform::WindowDisplay::WakeUp);
  const tusk::platform::WindowEnd end = window->Run(finished);
  if (end == tusk::platform::WindowEnd::ShowFinished) {
    runner.join();
    ReportMissedStart(shown);
    return status;
  }
  // Closed or interrupted: end at once. The show's thread is left where it stands;
  // nothing it holds needs saving. The music stops first (its device closed, so no
  // audio callback runs any more), then the window goes, then the process.
  show.StopAudio();
  window.reset();
  std::fflush(stdout);
  std::_Exit(end == tusk::platform::WindowEnd::Interrupted ? kExitInterrupted : tusk::app::kExitComplete);
}

int RunInTerminal(tusk::app::ShowSettings settings, std::unique_ptr<tusk::platform::TerminalDisplay> terminal,
                  uint64_t start_retrace) {
  settings = tusk::app::LiveSettings(settings, start_retrace);
  settings.console_fd = terminal->ConsoleFd();
  // Notes for standard error would land on the show's picture when that is this same
  // terminal: they go out with the console text instead, after it, in order.
  if (tusk::platform::SameTerminal(STDERR_FILENO, STDOUT_FILENO)) settings.note_fd = terminal->ConsoleFd();
  tusk::app::SeekDisplay shown(*terminal, start_retrace);
  tusk::app::Show show(settings, shown);
  shown.Attach(show.Clock(), show.Soundtrack());
  std::atomic<bool> finished{false};
  int status = tusk::app::kExitComplete;
  // As in the window: the show on its own thread, the terminal written from this one.
  std::thread runner = StartShowThread(show, status, finished, tusk::platform::TerminalDisplay::WakeUp);
  if (terminal->Run(finished) == tusk::platform::TerminalEnd::ShowFinished) {
    runner.join();
    terminal.reset();  // the terminal as it was, the show's messages below the start-up lines
    ReportMissedStart(shown);
    return status;
  }
  // Interrupted: end at once, as the window does, with the terminal given back first.
  // The display stays alive for the show's thread, which is left where it stands.
  show.StopAudio();
  terminal->Close();
  std::_Exit(kExitInterrupted);
}

int Play(int argc, char** argv) {
  tusk::platform::GuardStandardStreams();
  // A pipe whose reader has gone makes writes fail instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  const tusk::app::ParseResult parsed = tusk::app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tusk: %s\nTry 'tusk --help' for more information.\n", parsed.error.c_str());
    return kExitUsage;
  }
  const tusk::app::Options& options = parsed.options;
  if (options.help) {
    std::fputs(tusk::app::UsageText().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : tusk::app::kExitOutputLost;
  }
  if (options.version) {
    std::puts("tusk " TUSK_VERSION);
    return std::fflush(stdout) == 0 ? 0 : tusk::app::kExitOutputLost;
  }

  tusk::app::ShowSettings settings;
  settings.player_resident = !options.no_player;
  settings.volume_path = VolumePath(options);
  settings.mute = options.mute;
  // The soundtrack is read and checked before anything else happens; without one the
  // player is not present.
  if (settings.player_resident) {
    std::string path = options.music;
    if (path.empty()) {
      path = tusk::music::FindDefaultSoundtrack(options.data_dir);
      if (path.empty()) {
        std::fprintf(stderr, "tusk: no soundtrack (%s) found; the music player is not present\n",
                     tusk::music::kSoundtrackName);
        settings.player_resident = false;
      }
    }
    std::string error;
    if (!path.empty() && !tusk::music::LoadModuleFile(path, settings.soundtrack, error)) {
      std::fprintf(stderr, "tusk: %s\n", error.c_str());
      return kExitUsage;
    }
  }

  if (options.list_scenes) {
    const tusk::app::ShowTimeline timeline = tusk::app::MeasureTimeline(settings);
    if (timeline.status != tusk::app::kExitComplete) return timeline.status;
    if (timeline.scenes_played == 0) std::fputs("tusk: without a music player the show does not play\n", stderr);
    std::fputs(tusk::app::TimelineText(timeline).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : tusk::app::kExitOutputLost;
  }
  // Recordings and pictures are made unseen, in virtual time.
  if (options.MakesOutputs()) return tusk::app::RunOutputs(settings, tusk::app::MakeOutputRequest(options));
  const uint64_t start_retrace = tusk::app::RetraceAtMicroseconds(options.start_us);

  using tusk::app::DisplayChoice;
  if (options.display != DisplayChoice::Headless) {
    std::string error;
    bool window_failed = false;
    if (options.display == DisplayChoice::Terminal) {
      // Straight to the terminal below.
    } else if (options.display == DisplayChoice::Window || tusk::platform::WindowDisplay::Available()) {
      auto window = tusk::platform::WindowDisplay::Open(options.fullscreen, error);
      if (window) return RunInWindow(settings, std::move(window), start_retrace);
      window_failed = true;
    } else {
      error = "no window system found";
    }
    if (options.display == DisplayChoice::Window) {
      std::fprintf(stderr, "tusk: cannot open a window: %s\n", error.c_str());
      return 1;
    }
    // No window: the terminal, when standard output is one.
    if (options.display == DisplayChoice::Terminal || tusk::platform::TerminalDisplay::Available(STDOUT_FILENO)) {
      std::string terminal_error;
      auto terminal = tusk::platform::TerminalDisplay::Open(STDOUT_FILENO, terminal_error);
      if (terminal) {
        if (window_failed) std::fprintf(stderr, "tusk: cannot open a window: %s; playing in the terminal\n", error.c_str());
        return RunInTerminal(settings, std::move(terminal), start_retrace);
      }
      if (options.display == DisplayChoice::Terminal) {
        std::fprintf(stderr, "tusk: cannot play in the terminal: %s\n", terminal_error.c_str());
        return 1;
      }
    }
    std::fprintf(stderr, "tusk: %s%s; playing headless\n", window_failed ? "cannot open a window: " : "", error.c_str());
  }

  settings.clock_mode = tusk::platform::ClockMode::Virtual;
  tusk::platform::NullDisplay headless;
  tusk::app::Show show(settings, headless);
  return show.Run();
}

}  // namespace

int main(int argc, char** argv) {
  return tusk::platform::ReportingOutOfMemory("tusk", [&] { return Play(argc, argv); });
}
