// tusk: plays the show. This is the one place that picks the machine the show runs on
// (clock, display, music player, console, files) and wires it in.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/live_show.h"
#include "app/options.h"
#include "app/recording.h"
#include "show/show.h"
#include "show/unseen_show.h"
#include "music/module_renderer.h"
#include "music/soundtrack_player.h"
#include "platform/os/data_files.h"
#include "platform/os/fd_sink.h"
#include "platform/os/out_of_memory.h"
#include "platform/os/platform_notes.h"
#include "platform/os/posix_files.h"
#include "platform/os/standard_streams.h"
#include "platform/terminal/terminal_display.h"
#include "platform/window/window_display.h"

namespace {

using tusk::app::Code;
using tusk::app::ExitStatus;
namespace app = tusk::app;
namespace machine = tusk::machine;
namespace music = tusk::music;
namespace platform = tusk::platform;

// The volume: in --data DIR when given; else the first found of the current folder,
// the program's folder and the installed data folder; else tusk.vol in the current
// folder, as the show always had it (its opening then fails as it always did).
std::string VolumePath(const app::Options& options, bool& searched_in_vain) {
  searched_in_vain = false;
  if (!options.data_dir.empty()) {
    std::string path = options.data_dir;
    if (path.back() != '/') path += '/';
    return path + tusk::volume::kVolumeName;
  }
  const std::string found = platform::FindDataFile("", tusk::volume::kVolumeName, platform::Found::Anything);
  searched_in_vain = found.empty();
  return found.empty() ? std::string(tusk::volume::kVolumeName) : found;
}

// What every run is made of, whatever it shows the show on.
struct Machine {
  platform::FdSink out{STDOUT_FILENO};
  platform::FdSink err{STDERR_FILENO};
  machine::Diagnostics notes{err};
  platform::PosixFiles files;
  bool player_resident = true;
  std::vector<uint8_t> soundtrack;  // the module the player plays
  bool mute = false;
  app::ShowSettings settings;
};

// The soundtrack is read and checked before anything else happens; without one the
// player is not present. False when the music file asked for cannot be played.
bool FindSoundtrack(const app::Options& options, Machine& m) {
  m.player_resident = !options.no_player;
  if (!m.player_resident) return true;
  std::string path = options.music;
  if (path.empty()) {
    path = platform::FindDataFile(options.data_dir, platform::kSoundtrackName, platform::Found::RegularFile);
    if (path.empty()) {
      m.notes.Note(std::string("no soundtrack (") + platform::kSoundtrackName + ") found; the music player is not present");
      m.player_resident = false;
      return true;
    }
  }
  std::string error;
  std::string remarks;
  if (!music::LoadModuleFile(m.files, path, m.soundtrack, error, &remarks)) {
    m.notes.Note(error);
    return false;
  }
  // A module that plays but is not sound: one note, and the show goes on with it.
  if (!remarks.empty()) m.notes.Note(path + ": " + remarks);
  return true;
}

app::UnseenRun Unseen(Machine& m, const machine::Diagnostics* notes) {
  return {m.files, m.settings.volume_path, m.player_resident, notes};
}

int ListScenes(Machine& m) {
  const app::ShowTimeline timeline = app::MeasureTimeline(Unseen(m, &m.notes));
  if (timeline.status != ExitStatus::Complete) return Code(timeline.status);
  if (timeline.scenes_played == 0) m.notes.Note("without a music player the show does not play");
  const std::string text = app::TimelineText(timeline);
  const bool written = m.out.Write(text) == 0;
  return written ? 0 : Code(ExitStatus::OutputFailed);
}

int MakeOutputs(Machine& m, const app::Options& options) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  std::unique_ptr<music::SoundtrackPlayer> player;
  if (m.player_resident) player = std::make_unique<music::SoundtrackPlayer>(clock, m.soundtrack, m.mute, &m.notes);
  const app::OutputPorts ports{clock,   player.get(), m.out, m.notes, m.files, STDERR_FILENO,
                               platform::IsTerminal(STDOUT_FILENO) && platform::IsTerminal(STDERR_FILENO)};
  return Code(app::RunOutputs(ports, m.settings, app::MakeOutputRequest(options)));
}

// Running out of memory on the audio device's thread, which has nobody to hand it to.
void EndOutOfMemoryOnTheAudioThread() { platform::EndOutOfMemory("tusk"); }

// Watching from `start_retrace` (0: from the start) on a display the viewer sees: the
// clock runs in real time, or in virtual time up to a late start, where it goes live
// and the music with it. `console` receives the console text outside the show's text
// screen.
int Watch(Machine& m, platform::LiveDisplay& display, machine::ByteSink& console, uint64_t start_retrace) {
  const bool late = start_retrace > 0;
  machine::FrameClock clock(late ? machine::ClockMode::Virtual : machine::ClockMode::RealTime);
  std::unique_ptr<music::SoundtrackPlayer> player;
  if (m.player_resident) {
    player = std::make_unique<music::SoundtrackPlayer>(clock, m.soundtrack, m.mute, &m.notes, late,
                                                       EndOutOfMemoryOnTheAudioThread);
  }
  music::SoundtrackPlayer* live_player = player.get();
  clock.GoLiveAt(start_retrace, [live_player] {
    if (live_player != nullptr) live_player->GoLive();
  });
  app::Show show({clock, display, player.get(), console, m.notes, m.files}, m.settings);
  return Code(app::PlayLive(show, display, [live_player] {
    if (live_player != nullptr) live_player->StopAudio();
  }));
}

int WatchInTerminal(Machine& m, platform::TerminalDisplay& terminal, uint64_t start_retrace) {
  platform::FdSink console(terminal.ConsoleFd());
  // Notes for standard error would land on the show's picture when that is this same
  // terminal: they go out with the console text instead, after it, in order.
  if (platform::SameTerminal(STDERR_FILENO, STDOUT_FILENO)) m.notes.Redirect(console);
  const int status = Watch(m, terminal, console, start_retrace);
  m.notes.Redirect(m.err);
  return status;
}

int Play(int argc, char** argv) {
  platform::GuardStandardStreams();
  // A pipe whose reader has gone makes writes fail instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  const app::ParseResult parsed = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    platform::FdSink err(STDERR_FILENO);
    machine::Diagnostics(err).Note(parsed.error + "\nTry 'tusk --help' for more information.");
    return Code(ExitStatus::Usage);
  }
  const app::Options& options = parsed.options;
  if (options.help || options.version) {
    // A text longer than stdout's buffer is written as it goes: a failure then shows
    // in the stream's error flag, not in the last flush.
    std::fputs(options.help ? app::UsageText().c_str() : "tusk " TUSK_VERSION "\n", stdout);
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return written ? 0 : Code(ExitStatus::OutputFailed);
  }

  Machine m;
  platform::SetPlatformNotes(&m.notes);
  bool volume_not_found = false;
  m.settings.volume_path = VolumePath(options, volume_not_found);
  // After the show's own messages, a word on where the volume was looked for.
  const auto said_where = [&](int status) {
    if (volume_not_found && status == Code(ExitStatus::VolumeFailure)) {
      m.notes.Note(std::string("no ") + tusk::volume::kVolumeName + " in " + platform::SearchedPlaces() +
                   "; --data DIR reads it from DIR");
    }
    return status;
  };
  m.mute = options.mute;
  if (!FindSoundtrack(options, m)) return Code(ExitStatus::Usage);

  if (options.list_scenes) return said_where(ListScenes(m));
  // Recordings and pictures are made unseen, in virtual time.
  if (options.MakesOutputs()) return said_where(MakeOutputs(m, options));

  const uint64_t start_retrace = machine::RetraceAtMicroseconds(options.start_us);
  if (start_retrace > 0) {
    // A start at the end or past it, with nothing left to watch, is refused before
    // anything is shown.
    const std::string past_the_end = app::StartPastTheEnd(Unseen(m, nullptr), start_retrace);
    if (!past_the_end.empty()) {
      m.notes.Note("--" + past_the_end);
      return Code(ExitStatus::Usage);
    }
  }

  using app::DisplayChoice;
  if (options.display != DisplayChoice::Headless) {
    std::string error;
    bool window_failed = false;
    if (options.display == DisplayChoice::Terminal) {
      // Straight to the terminal below.
    } else if (options.display == DisplayChoice::Window || platform::WindowDisplay::Available()) {
      auto window = platform::WindowDisplay::Open(options.fullscreen, m.notes, error);
      if (window) return said_where(Watch(m, *window, m.out, start_retrace));
      window_failed = true;
    } else {
      error = "no window system found";
    }
    if (options.display == DisplayChoice::Window) {
      m.notes.Note("cannot open a window: " + error);
      return Code(ExitStatus::NoDisplay);
    }
    // No window: the terminal, when standard output is one.
    if (options.display == DisplayChoice::Terminal || platform::TerminalDisplay::Available(STDOUT_FILENO)) {
      std::string terminal_error;
      platform::TerminalColours colours = platform::ColoursFromEnvironment(std::getenv("COLORTERM"), std::getenv("TERM"));
      if (!options.colors.empty()) platform::ParseTerminalColours(options.colors, colours);
      auto terminal = platform::TerminalDisplay::Open(STDOUT_FILENO, colours, terminal_error);
      if (terminal) {
        if (window_failed) m.notes.Note("cannot open a window: " + error + "; playing in the terminal");
        return said_where(WatchInTerminal(m, *terminal, start_retrace));
      }
      if (options.display == DisplayChoice::Terminal) {
        m.notes.Note("cannot play in the terminal: " + terminal_error);
        return Code(ExitStatus::NoDisplay);
      }
    }
    m.notes.Note((window_failed ? "cannot open a window: " : "") + error + "; playing headless");
  }

  // Headless: virtual time, nothing shown; a late start changes nothing seen.
  machine::FrameClock clock(machine::ClockMode::Virtual);
  std::unique_ptr<music::SoundtrackPlayer> player;
  if (m.player_resident) player = std::make_unique<music::SoundtrackPlayer>(clock, m.soundtrack, m.mute, &m.notes);
  machine::NullDisplay headless;
  app::Show show({clock, headless, player.get(), m.out, m.notes, m.files}, m.settings);
  return said_where(Code(show.Run()));
}

}  // namespace

int main(int argc, char** argv) {
  // Running out of memory anywhere on the main thread is said as such, with its own status.
  return tusk::platform::ReportingOutOfMemory("tusk", [&] { return Play(argc, argv); });
}
