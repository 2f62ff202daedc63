// tusk: plays the show. This is the one place that picks the machine the show runs on
// (clock, display, music player, console, files) and wires it in.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/file_watch.h"
#include "app/live_show.h"
#include "app/options.h"
#include "app/output_checks.h"
#include "app/recording.h"
#include "app/show_data.h"
#include "music/audio_output.h"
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
#include "show/show.h"
#include "show/unseen_show.h"

namespace {

using tusk::app::Code;
using tusk::app::ExitStatus;
namespace app = tusk::app;
namespace machine = tusk::machine;
namespace music = tusk::music;
namespace platform = tusk::platform;

// What every run is made of, whatever it shows the show on.
struct Machine {
  platform::StandardStreams streams{STDOUT_FILENO, STDERR_FILENO};
  machine::ByteSink& out = streams.Out();
  machine::ByteSink& err = streams.Err();
  machine::Diagnostics notes{err};
  platform::PosixFiles files;
  app::DataSource source;         // where the data comes from
  app::ShowData data;             // the show's data, which it reads its volume through
  bool watch = false;             // --watch: a change to the data or the music starts the scene again
  bool volume_not_found = false;  // looked for everywhere, in vain
  bool player_resident = true;
  std::string soundtrack_path;      // the module the player plays, as found or given
  std::string soundtrack_look;      // how its file stood before it was read (FileWatch::Look)
  std::vector<uint8_t> soundtrack;  // and its bytes
  bool mute = false;
  app::ShowSettings settings;
};

// Writes what was asked for to standard output; when it cannot be written, says why.
int WriteOut(Machine& m, const std::string& text) {
  const int error = m.out.Write(text);
  if (error == 0) return 0;
  m.notes.Note(std::string("cannot write to standard output (") + std::strerror(error) + ")");
  return Code(ExitStatus::OutputFailed);
}

// The data: --data DIR when given (a folder tusk-vol extract made, built as tusk-vol
// build would, else DIR/tusk.vol); else the first tusk.vol found of the current
// folder, the program's folder and the installed data folder; else tusk.vol in the
// current folder, as the show always had it (its opening then fails as it always did).
// False, having said why, when the folder cannot be built.
bool LoadData(Machine& m, const app::Options& options) {
  std::string found;
  if (options.data_dir.empty()) {
    found = platform::FindDataFile("", tusk::volume::kVolumeName, platform::Found::Anything);
    m.volume_not_found = found.empty();
    if (found.empty()) found = tusk::volume::kVolumeName;
  }
  m.source = app::ChooseDataSource(options.data_dir, found);
  if (!m.source.note.empty()) m.notes.Note(m.source.note);
  std::string error;
  // Watched, a volume file is read whole at once, so that a show never reads one half
  // rewritten; one that cannot be read is left to the show, which says so as always.
  const bool into_memory = options.watch && !options.MakesOutputs() && !options.list_scenes;
  if (!m.data.Load(m.source, into_memory, error) &&
      (!m.source.folder.empty() || !m.data.Load(m.source, false, error))) {
    m.notes.Note(error);
    return false;
  }
  m.settings.volume_path = m.data.VolumePath();
  return true;
}

// After the show's own messages, a word on where the volume was looked for.
int SaidWhere(Machine& m, int status) {
  if (m.volume_not_found && status == Code(ExitStatus::VolumeFailure)) {
    m.notes.Note(std::string("no ") + tusk::volume::kVolumeName + " in " + platform::SearchedPlaces() +
                 "; --data DIR reads it from DIR");
  }
  return status;
}

// The soundtrack is read and checked before anything else happens; without one the
// player is not present. False when the music file asked for cannot be played.
bool FindSoundtrack(const app::Options& options, Machine& m) {
  m.player_resident = !options.no_player;
  if (!m.player_resident) return true;
  std::string path = options.music;
  if (path.empty()) {
    path = platform::FindDataFile(options.data_dir, platform::kSoundtrackName, platform::Found::RegularFile);
    if (path.empty()) {
      m.notes.Note(std::string("no soundtrack (") + platform::kSoundtrackName + ") in " +
                   platform::SearchedPlaces(options.data_dir) +
                   "; the music player is not present (--music FILE plays one)");
      m.player_resident = false;
      return true;
    }
  }
  std::string error;
  std::string remarks;
  m.soundtrack_look = app::FileWatch::Look({path});
  if (!music::LoadModuleFile(m.files, path, m.soundtrack, error, &remarks)) {
    m.notes.Note(error);
    return false;
  }
  m.soundtrack_path = path;
  // A module that plays but is damaged: one note, and the show goes on with it.
  if (!remarks.empty()) m.notes.Note(path + ": " + remarks);
  return true;
}

app::UnseenRun Unseen(Machine& m, const machine::Diagnostics* notes) {
  return {m.data, m.settings.volume_path, m.player_resident, notes};
}

int ListScenes(Machine& m) {
  const app::ShowTimeline timeline = app::MeasureTimeline(Unseen(m, &m.notes));
  if (timeline.status != ExitStatus::Complete) return Code(timeline.status);
  if (timeline.scenes_played == 0) m.notes.Note("without a music player the show does not play");
  return WriteOut(m, app::TimelineText(timeline));
}

// Everything about the outputs that can be known before the show: "" or why the run
// cannot end well, said before anything is written.
std::string CheckOutputs(Machine& m, const app::OutputRequest& request) {
  std::vector<app::ShowInput> inputs = m.data.Inputs();
  if (m.player_resident) inputs.push_back({m.soundtrack_path, "the soundtrack"});
  // And the program itself, which a picture must not take the place of either.
  if (const std::string program = platform::ProgramPath(); !program.empty()) inputs.push_back({program, "the program"});
  if (std::string why = app::CheckOutputPlaces(request, inputs); !why.empty()) return why;
  if (!app::NeedsTimeline(request)) return {};
  return app::CheckOutputTimes(request, app::MeasureTimeline(Unseen(m, nullptr)));
}

// Recordings and pictures are made unseen, in virtual time.
int MakeOutputs(Machine& m, const app::OutputRequest& request) {
  if (const std::string why = CheckOutputs(m, request); !why.empty()) {
    m.notes.Note(why);
    return Code(ExitStatus::Usage);
  }
  machine::FrameClock clock(machine::ClockMode::Virtual);
  std::unique_ptr<music::SoundtrackPlayer> player;
  if (m.player_resident) player = std::make_unique<music::SoundtrackPlayer>(clock, m.soundtrack, m.mute, &m.notes);
  const app::OutputPorts ports{clock,
                               player.get(),
                               m.out,
                               m.notes,
                               m.data,
                               STDERR_FILENO,
                               platform::IsTerminal(STDOUT_FILENO) && platform::IsTerminal(STDERR_FILENO)};
  return Code(app::RunOutputs(ports, m.settings, request));
}

// Running out of memory on the audio device's thread, which has nobody to hand it to.
void EndOutOfMemoryOnTheAudioThread() { platform::EndOutOfMemory("tusk"); }

// The soundtrack's player for a show watched live on `clock` (none when no player is
// resident); `late`: the show starts late and the music goes live with it.
std::unique_ptr<music::SoundtrackPlayer> LivePlayer(Machine& m, machine::FrameClock& clock, bool late) {
  if (!m.player_resident) return nullptr;
  return std::make_unique<music::SoundtrackPlayer>(clock, m.soundtrack, m.mute, &m.notes, late,
                                                   EndOutOfMemoryOnTheAudioThread);
}

// --watch: what a change of the files hands the show's thread, and the show running.
struct Reload {
  std::mutex mutex;
  machine::FrameClock* clock = nullptr;  // the running show's, while it runs
  music::SoundtrackPlayer* player = nullptr;
  std::unique_ptr<app::ShowData> data;  // loaded anew, waiting for the show to start again
  std::vector<uint8_t> soundtrack;      // and the music with it
  bool waiting = false;
};

// The files a watched show is played from: its data's and the music.
std::vector<std::string> WatchedFiles(const Machine& m, const app::ShowData& data) {
  std::vector<std::string> files = data.InputPaths();
  if (m.player_resident) files.push_back(m.soundtrack_path);
  return files;
}

// On the watch's thread, once the files have changed: the data and the music loaded
// anew and, when they load, the show running asked to end, to start again with them.
// What does not load leaves the show as it is and is said in one line.
void LoadAgain(Machine& m, Reload& reload, app::FileWatch& watch) {
  auto data = std::make_unique<app::ShowData>();
  std::string error;
  bool loaded = data->Load(m.source, true, error);
  if (loaded) {
    error = data->Faults();
    loaded = error.empty();
  }
  std::vector<uint8_t> soundtrack;
  std::string soundtrack_look;
  if (loaded && m.player_resident) {
    soundtrack_look = app::FileWatch::Look({m.soundtrack_path});
    loaded = music::LoadModuleFile(m.files, m.soundtrack_path, soundtrack, error);
  }
  if (!loaded) {
    m.notes.Note(error + "; the show goes on as it was");
    return;
  }
  watch.Watch(WatchedFiles(m, *data), data->LookBefore() + soundtrack_look);
  const std::lock_guard<std::mutex> lock(reload.mutex);
  reload.data = std::move(data);
  reload.soundtrack = std::move(soundtrack);
  reload.waiting = true;
  if (reload.clock != nullptr) reload.clock->RunOut();
}

// On the show's thread: the show from `start_retrace`, and after each change of its
// files, the scene that was on the screen from its beginning with the new ones, the
// music in step (the show before runs out unseen, silently, in virtual time).
ExitStatus PlayWatched(Machine& m, Reload& reload, platform::LiveDisplay& display, machine::ByteSink& console,
                       uint64_t start_retrace) {
  uint64_t start = start_retrace;
  for (;;) {
    const bool late = start > 0;
    machine::FrameClock clock(late ? machine::ClockMode::Virtual : machine::ClockMode::RealTime);
    std::unique_ptr<music::SoundtrackPlayer> player = LivePlayer(m, clock, late);
    music::SoundtrackPlayer* live_player = player.get();
    bool live = !late;  // on the screen: before a late start goes live, nothing is
    clock.GoLiveAt(start, [live_player, &live] {
      live = true;
      if (live_player != nullptr) live_player->GoLive();
    });
    clock.OnRunOut([live_player] {
      if (live_player != nullptr) live_player->Silence();
    });
    size_t scene_on = 0;
    app::ShowSettings settings = m.settings;
    settings.scene_started = [&scene_on, told = m.settings.scene_started](size_t scene) {
      scene_on = scene;
      if (told) told(scene);
    };
    ExitStatus status = ExitStatus::Complete;
    {
      app::Show show({clock, display, player.get(), console, m.notes, m.data}, settings);
      // The watch sees this show's clock while it runs, and never after, however it ends.
      struct Running {
        Reload& reload;
        ~Running() {
          const std::lock_guard<std::mutex> lock(reload.mutex);
          reload.clock = nullptr;
        }
      } running{reload};
      {
        const std::lock_guard<std::mutex> lock(reload.mutex);
        reload.clock = &clock;
        reload.player = player.get();
        if (reload.waiting) clock.RunOut();
      }
      status = show.Run();
    }
    std::unique_ptr<app::ShowData> data;
    {
      const std::lock_guard<std::mutex> lock(reload.mutex);
      // Ended by itself (or failed): the show is over.
      if (!clock.RunningOut() || !reload.waiting) {
        reload.player = nullptr;
        return status;
      }
      data = std::move(reload.data);
      if (m.player_resident) m.soundtrack = std::move(reload.soundtrack);
      reload.waiting = false;
      reload.player = nullptr;
    }
    player.reset();
    m.data = std::move(*data);
    m.settings.volume_path = m.data.VolumePath();
    // Changed before anything was shown: watching starts again where it was to start.
    if (!live) {
      m.notes.Note("the files changed: watching starts again with them");
      continue;
    }
    const app::ShowTimeline timeline = app::MeasureTimeline(Unseen(m, nullptr));
    start = scene_on < timeline.scenes_played ? timeline.scene_starts[scene_on] : 0;
    m.notes.Note(std::string("the files changed: the scene \"") + app::kShowSequence[scene_on].name +
                 "\" starts again from its beginning with them");
  }
}

int WatchLiveWatched(Machine& m, platform::LiveDisplay& display, machine::ByteSink& console, uint64_t start_retrace) {
  Reload reload;
  // The players of the shows to come are made on the show's thread: SDL's audio is
  // taken here, on its own thread, for them all.
  struct AudioSystem {
    bool taken;
    ~AudioSystem() {
      if (taken) music::AudioOutput::ReleaseSystem();
    }
  } audio{m.player_resident && !m.mute && music::AudioOutput::PrepareSystem()};
  const app::FileWatch watch(WatchedFiles(m, m.data),
                             m.data.LookBefore() + (m.player_resident ? m.soundtrack_look : ""),
                             [&m, &reload](app::FileWatch& watching) { LoadAgain(m, reload, watching); });
  return Code(app::PlayLive([&] { return PlayWatched(m, reload, display, console, start_retrace); }, display,
                            [&reload] {
                              const std::lock_guard<std::mutex> lock(reload.mutex);
                              if (reload.player != nullptr) reload.player->StopAudio();
                            }));
}

// Watching from `start_retrace` (0: from the start) on a display the viewer sees: the
// clock runs in real time, or in virtual time up to a late start, where it goes live
// and the music with it. `console` receives the console text outside the show's text
// screen.
int WatchLive(Machine& m, platform::LiveDisplay& display, machine::ByteSink& console, uint64_t start_retrace) {
  if (m.watch) return WatchLiveWatched(m, display, console, start_retrace);
  const bool late = start_retrace > 0;
  machine::FrameClock clock(late ? machine::ClockMode::Virtual : machine::ClockMode::RealTime);
  const std::unique_ptr<music::SoundtrackPlayer> player = LivePlayer(m, clock, late);
  music::SoundtrackPlayer* live_player = player.get();
  clock.GoLiveAt(start_retrace, [live_player] {
    if (live_player != nullptr) live_player->GoLive();
  });
  app::Show show({clock, display, player.get(), console, m.notes, m.data}, m.settings);
  return Code(app::PlayLive(show, display, [live_player] {
    if (live_player != nullptr) live_player->StopAudio();
  }));
}

// A display opened, ready to play the show on: gives the exit status.
using Watching = std::function<int()>;

Watching OpenWindow(Machine& m, const app::Options& options, uint64_t start_retrace, std::string& error) {
  std::shared_ptr<platform::WindowDisplay> window = platform::WindowDisplay::Open(options.fullscreen, m.notes, error);
  if (!window) return {};
  return [&m, window, start_retrace] { return WatchLive(m, *window, m.out, start_retrace); };
}

Watching OpenTerminal(Machine& m, const app::Options& options, uint64_t start_retrace, std::string& error) {
  platform::TerminalColours colours = platform::ColoursFromEnvironment(std::getenv("COLORTERM"), std::getenv("TERM"));
  if (!options.colors.empty()) platform::ParseTerminalColours(options.colors, colours);
  std::shared_ptr<platform::TerminalDisplay> terminal = platform::TerminalDisplay::Open(STDOUT_FILENO, colours, error);
  if (!terminal) return {};
  return [&m, terminal, start_retrace] {
    // The console text and, when standard error is this same terminal, the notes (they
    // would land on the show's picture): out together, in order, each note on a line
    // of its own.
    platform::StandardStreams console(terminal->ConsoleFd());
    if (platform::SameTerminal(STDERR_FILENO, STDOUT_FILENO)) m.notes.Redirect(console.Err());
    const int status = WatchLive(m, *terminal, console.Out(), start_retrace);
    m.notes.Redirect(m.err);
    return status;
  };
}

// Headless: virtual time, nothing shown; a late start changes nothing seen.
Watching OpenHeadless(Machine& m, const app::Options&, uint64_t, std::string&) {
  return [&m] {
    machine::FrameClock clock(machine::ClockMode::Virtual);
    std::unique_ptr<music::SoundtrackPlayer> player;
    if (m.player_resident) player = std::make_unique<music::SoundtrackPlayer>(clock, m.soundtrack, m.mute, &m.notes);
    machine::NullDisplay headless;
    app::Show show({clock, headless, player.get(), m.out, m.notes, m.data}, m.settings);
    return Code(show.Run());
  };
}

bool Always() { return true; }
bool WindowSystem() { return platform::WindowDisplay::Available(); }
bool TerminalOnStandardOutput() { return platform::TerminalDisplay::Available(STDOUT_FILENO); }

// The displays, in the order --display=auto tries them: each one that is there, until
// one opens. A display named on the command line is the only one tried.
struct DisplayWay {
  app::DisplayChoice choice;
  bool (*there)();        // whether auto tries it
  const char* not_there;  // why auto passes it by
  const char* cannot;     // how its failure to open is said
  const char* playing;    // how auto says it plays there after all
  Watching (*open)(Machine&, const app::Options&, uint64_t start_retrace, std::string& error);
};

constexpr DisplayWay kDisplayWays[] = {
    {app::DisplayChoice::Window, WindowSystem, "no window system found", "cannot open a window", "playing in a window",
     OpenWindow},
    {app::DisplayChoice::Terminal, TerminalOnStandardOutput, "standard output is not a terminal",
     "cannot play in the terminal", "playing in the terminal", OpenTerminal},
    {app::DisplayChoice::Headless, Always, "", "cannot play headless", "playing headless", OpenHeadless},
};

// Plays the show on the display asked for, or the first of auto's that can be had.
// Auto says why it passed by the ones before when it had to give up on one that was
// there, and when it ends up showing nothing.
int Watch(Machine& m, const app::Options& options, uint64_t start_retrace) {
  const bool named = options.display != app::DisplayChoice::Auto;
  std::string passed_by;  // why the first display passed by was
  bool gave_up = false;   // a display that was there would not open
  for (const DisplayWay& way : kDisplayWays) {
    if (named ? way.choice != options.display : !way.there()) {
      if (!named && passed_by.empty()) passed_by = way.not_there;
      continue;
    }
    std::string error;
    const Watching watching = way.open(m, options, start_retrace, error);
    if (!watching) {
      if (named) {
        m.notes.Note(std::string(way.cannot) + ": " + error);
        return Code(ExitStatus::NoDisplay);
      }
      if (passed_by.empty()) passed_by = std::string(way.cannot) + ": " + error;
      gave_up = true;
      continue;
    }
    if (!passed_by.empty() && (gave_up || way.choice == app::DisplayChoice::Headless)) {
      m.notes.Note(passed_by + "; " + way.playing);
    }
    return watching();
  }
  return Code(ExitStatus::NoDisplay);  // headless is always there: never reached
}

int WatchFrom(Machine& m, const app::Options& options) {
  const uint64_t start_retrace = machine::RetraceAtMicroseconds(options.start_us);
  if (start_retrace > 0) {
    // A start at the end or past it, with nothing left to watch, is refused before
    // anything is shown.
    const std::string past_the_end = app::StartPastTheEnd(Unseen(m, nullptr), start_retrace, options.start_text);
    if (!past_the_end.empty()) {
      m.notes.Note("--" + past_the_end);
      return Code(ExitStatus::Usage);
    }
  }
  return Watch(m, options, start_retrace);
}

int PlayOn(Machine& m, int argc, char** argv) {
  const app::ParseResult parsed = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    m.notes.Note(parsed.error + "\nTry 'tusk --help' for more information.");
    return Code(ExitStatus::Usage);
  }
  const app::Options& options = parsed.options;
  if (options.help) return WriteOut(m, app::UsageText());
  if (options.version) return WriteOut(m, "tusk " TUSK_VERSION "\n");

  platform::SetPlatformNotes(&m.notes);
  if (!LoadData(m, options)) return Code(ExitStatus::VolumeFailure);
  m.mute = options.mute;
  m.watch = options.watch;
  if (!FindSoundtrack(options, m)) return Code(ExitStatus::Usage);
  if (options.list_scenes) return SaidWhere(m, ListScenes(m));
  if (options.MakesOutputs()) return SaidWhere(m, MakeOutputs(m, options.outputs));
  return SaidWhere(m, WatchFrom(m, options));
}

int Play(int argc, char** argv) {
  platform::GuardStandardStreams();
  // A pipe whose reader has gone makes writes fail instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  Machine m;
  const int status = PlayOn(m, argc, argv);
  // The shell's prompt starts on a line of its own.
  m.streams.EndLine();
  return status;
}

// Whatever stops the program is said, never left to end it unexplained.
int SayFailure(const char* what) {
  platform::FdSink err(STDERR_FILENO);
  err.Write(std::string("tusk: cannot go on: ") + what + "\n");
  return Code(ExitStatus::Failed);
}

}  // namespace

int main(int argc, char** argv) {
  // Running out of memory anywhere on the main thread is said as such, with its own
  // status; any other failure thrown up to here is said too, with its own.
  try {
    return tusk::platform::ReportingOutOfMemory("tusk", [&] { return Play(argc, argv); });
  } catch (const std::exception& failure) {
    return SayFailure(failure.what());
  } catch (...) {
    return SayFailure("an unknown failure");
  }
}
