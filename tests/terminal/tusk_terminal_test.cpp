// The tusk program in a terminal: the display chosen, the start-up lines kept, the
// terminal given back after Ctrl+C and SIGTERM; and the command line for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/options.h"
#include "show/show.h"
#include "support/bad_volumes.h"
#include "support/listed_scenes.h"
#include "support/test_support.h"
#include "tmux_session.h"

namespace tusk::testing {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// tusk with `arguments` in a tmux pane of 100 x 30, with no window system, silent (the
// music clock runs the same; no sound card is looked for).
struct TuskInTmux {
  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;

  // `environment`: settings for the program, "NAME=VALUE ..."; without one it plays
  // muted.
  explicit TuskInTmux(const std::string& arguments, bool with_volume = true, const std::string& environment = "") {
    if (with_volume) WriteFile(dir / "tusk.vol", BuildTestVolume());
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " '" + TuskBinary() + "' " +
                                (environment.empty() ? "--mute " : "") + arguments;
    WriteFile(dir / "run.sh", Bytes(RecordingScript(dir.Path(), command)));
    tmux = std::make_unique<TmuxSession>(100, 30, dir / "run.sh");
  }
  bool WaitForTheShow() {
    return WaitUntil([&] { return tmux->Format("#{alternate_on}") == "1"; }, [&] { return Ended(); });
  }
  // Whether the program has ended (its status is written then).
  bool Ended() const { return !ReadText(dir / "status").empty(); }
  std::string Status() {
    std::string status;
    EXPECT_TRUE(WaitUntil([&] { return !(status = ReadText(dir / "status")).empty(); })) << "tusk never ended";
    return status.substr(0, status.find('\n'));
  }
  // The terminal as it was, with `lines` from the top and nothing else.
  void ExpectGivenBack(const std::vector<std::string>& lines) {
    EXPECT_EQ(ReadText(dir / "stty.after"), ReadText(dir / "stty.before")) << "terminal settings not restored";
    const TerminalScreenState s = tmux->Capture();
    EXPECT_FALSE(s.alternate);
    EXPECT_TRUE(s.cursor_visible);
    for (int row = 0; row < s.rows; ++row) {
      const std::string want = row < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(row)] : "";
      EXPECT_EQ(s.RowText(row), want) << "row " << row << " of\n" << s.Text();
    }
    // The prompt that follows starts on a fresh line.
    EXPECT_EQ(s.cursor_x, 0);
    EXPECT_EQ(s.cursor_y, static_cast<int>(lines.size()));
  }
};

const std::vector<std::string> kStartUpLines = {"Waiting for Tonbox to start....", "GO!", "Press a key to end ."};

TEST(TuskInATerminal, WithoutAWindowSystemTheShowPlaysInTheTerminalAndCtrlCEndsIt) {
  TuskInTmux run("");
  ASSERT_TRUE(run.tmux->Started());
  ASSERT_TRUE(run.WaitForTheShow()) << run.tmux->Capture().Text();
  run.tmux->SendKeys("C-c");
  EXPECT_EQ(run.Status(), "130");
  run.ExpectGivenBack(kStartUpLines);
}

TEST(TuskInATerminal, SigtermGivesTheTerminalBack) {
  TuskInTmux run("--display=terminal");
  ASSERT_TRUE(run.tmux->Started());
  ASSERT_TRUE(run.WaitForTheShow()) << run.tmux->Capture().Text();
  const int pid = run.tmux->PaneChildPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(run.Status(), "130");
  run.ExpectGivenBack(kStartUpLines);
}

// With job control (a shell's `set -m`), Ctrl+Z stops the program: the terminal is the
// shell's again, as it was, while it is stopped; `fg` brings the show back where it
// was, and Ctrl+C then ends it as ever.
TEST(TuskInATerminal, CtrlZStopsTheShowAndFgBringsItBack) {
  TempDir dir;
  WriteFile(dir / "tusk.vol", BuildTestVolume());
  const std::string script = "cd '" + dir.Path().string() + "'\n" +
                             "stty -g > stty.before\n"
                             "set -m\n"
                             "env -u DISPLAY -u WAYLAND_DISPLAY '" +
                             TuskBinary() +
                             "' --mute --display=terminal\n"
                             "echo $? > stopped.tmp; stty -g > stty.stopped; mv stopped.tmp stopped\n"
                             "read line\n"
                             "fg\n"
                             "echo $? > status.tmp; stty -g > stty.after; mv status.tmp status\n"
                             "exec sleep 600\n";
  WriteFile(dir / "run.sh", Bytes(script));
  TmuxSession tmux(100, 30, dir / "run.sh");
  ASSERT_TRUE(tmux.Started());
  const auto ended = [&] { return !ReadText(dir / "status").empty(); };
  ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{alternate_on}") == "1"; }, ended)) << tmux.Capture().Text();
  tmux.SendKeys("C-z");
  std::string stopped;
  ASSERT_TRUE(WaitUntil([&] { return !(stopped = ReadText(dir / "stopped")).empty(); }, ended));
  EXPECT_EQ(stopped, "148\n") << "stopped by SIGTSTP";
  EXPECT_EQ(ReadText(dir / "stty.stopped"), ReadText(dir / "stty.before")) << "the terminal as it was";
  const TerminalScreenState held = tmux.Capture();
  EXPECT_FALSE(held.alternate);
  EXPECT_TRUE(held.cursor_visible);
  EXPECT_EQ(held.RowText(2), kStartUpLines[2]) << held.Text();
  EXPECT_EQ(held.RowText(3), "") << "nothing drawn over the normal screen:\n" << held.Text();

  tmux.SendKeys("Enter");  // the script's `fg`
  ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{alternate_on}") == "1"; }, ended)) << tmux.Capture().Text();
  tmux.SendKeys("C-c");
  std::string status;
  ASSERT_TRUE(WaitUntil([&] { return !(status = ReadText(dir / "status")).empty(); }));
  EXPECT_EQ(status, "130\n");
  EXPECT_EQ(ReadText(dir / "stty.after"), ReadText(dir / "stty.before"));
  EXPECT_FALSE(tmux.Capture().alternate);
}

// Ctrl+C in every scene, watching from a moment into it with the default data: the
// program ends with 130 and the terminal is as it was, the start-up lines alone on it.
class CtrlCInEveryScene : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() { scenes_ = new std::vector<SceneTime>(ListedScenes()); }
  static void TearDownTestSuite() {
    delete scenes_;
    scenes_ = nullptr;
  }
  static std::vector<SceneTime>* scenes_;
};

std::vector<SceneTime>* CtrlCInEveryScene::scenes_ = nullptr;

TEST_P(CtrlCInEveryScene, GivesTheTerminalBack) {
  ASSERT_EQ(scenes_->size(), app::kSceneCount + 1) << "tusk --scenes lists every scene and the end";
  const SceneTime& scene = (*scenes_)[GetParam()];
  const std::string build = BuildDir();
  TuskInTmux run("--display=terminal --data '" + build + "' --start " + SecondsText(scene.ms + 300), false);
  ASSERT_TRUE(run.tmux->Started());
  ASSERT_TRUE(run.WaitForTheShow()) << run.tmux->Capture().Text();
  // Live once the picture is drawn: before the start nothing is.
  TerminalScreenState shown;
  const bool drawn = WaitUntil(
      [&] {
        shown = run.tmux->Capture();
        for (const ScreenCell& cell : shown.cells) {
          if (cell.text != " " || cell.fg != -1 || cell.bg != -1) return true;
        }
        return false;
      },
      [&] { return run.Ended(); });
  ASSERT_TRUE(drawn) << scene.name << ": nothing was drawn";
  run.tmux->SendKeys("C-c");
  EXPECT_EQ(run.Status(), "130") << scene.name;
  run.ExpectGivenBack(kStartUpLines);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CtrlCInEveryScene, ::testing::Range<size_t>(0, app::kSceneCount),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           std::string name = app::kShowSequence[param.param].name;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

// Without a sound device the program says so on standard error, which shares the
// terminal: the line is readable afterwards, from the start and from a late start
// (where the device opens as watching begins), never lost on the show's screen.
TEST(TuskInATerminal, NoSoundDeviceIsSaidReadably) {
  const std::vector<SceneTime> scenes = ListedScenes();
  ASSERT_FALSE(scenes.empty());
  const std::string build = BuildDir();
  for (const bool late : {false, true}) {
    const std::string start = late ? " --start " + SecondsText(scenes.back().ms - 1000) : "";
    TuskInTmux run("--display=terminal --data '" + build + "'" + start, false, "SDL_AUDIODRIVER=none-such");
    ASSERT_TRUE(run.tmux->Started());
    // A late start ends by itself a second later: on a busy machine perhaps before
    // the show could be seen up, so only the start from the beginning waits for it.
    if (!late) {
      ASSERT_TRUE(run.WaitForTheShow()) << run.tmux->Capture().Text();
      run.tmux->SendKeys("C-c");
    }
    EXPECT_EQ(run.Status(), late ? "0" : "130");
    const TerminalScreenState s = run.tmux->Capture();
    EXPECT_FALSE(s.alternate);
    const std::string note =
        "tusk: no audio device (Audio target 'none-such' not available); playing silent, timed by the steady clock";
    // The device opens as the player loads, just before "GO!" (whose line feed follows
    // the note's own); from a late start, as watching begins.
    const std::vector<std::string> want =
        late ? std::vector<std::string>{kStartUpLines[0], kStartUpLines[1], kStartUpLines[2] + note}
             : std::vector<std::string>{kStartUpLines[0] + note, "", kStartUpLines[1], kStartUpLines[2]};
    EXPECT_EQ(run.tmux->Lines(), want) << (late ? "late start" : "start");
    EXPECT_EQ(ReadText(run.dir / "stty.after"), ReadText(run.dir / "stty.before"));
  }
}

// A note about damaged data made while the picture is up (the closing picture is
// loaded as its scene begins) is held and said on the normal screen afterwards.
TEST(TuskInATerminal, NotesMadeDuringTheShowAreReadableAfterIt) {
  const std::vector<SceneTime> scenes = ListedScenes();
  ASSERT_EQ(scenes.size(), app::kSceneCount + 1);
  const SceneTime& closing = scenes[scenes.size() - 2];
  ASSERT_EQ(closing.name, "closing picture");
  TuskInTmux run("--display=terminal --start " + SecondsText(closing.ms - 700), false);
  WriteFile(run.dir / "tusk.vol", hardening::VolumeWithBrokenRle(hardening::RleFault::EndsEarly));
  ASSERT_TRUE(run.tmux->Started());
  ASSERT_TRUE(run.WaitForTheShow()) << run.tmux->Capture().Text();
  // Watching began 0.7 s before the closing picture; a while into it, Ctrl+C.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  run.tmux->SendKeys("C-c");
  EXPECT_EQ(run.Status(), "130");
  std::vector<std::string> lines = kStartUpLines;
  lines.back() += "tusk: " + hardening::BrokenRleNote("tusk.vol", 1, hardening::RleFault::EndsEarly);
  for (const int entry : {2, 13, 14, 17}) {
    lines.push_back("tusk: " + hardening::BrokenRleNote("tusk.vol", entry, hardening::RleFault::EndsEarly));
  }
  EXPECT_EQ(run.tmux->Lines(), lines);
  const TerminalScreenState s = run.tmux->Capture();
  EXPECT_FALSE(s.alternate);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_EQ(s.cursor_x, 0);
  EXPECT_EQ(ReadText(run.dir / "stty.after"), ReadText(run.dir / "stty.before"));
}

// A terminal may claim any size up to 65535 x 65535 cells: the show plays in it to its
// end as in any other, drawn in the part of it that is of use, without running away
// with the machine's memory.
TEST(TuskInATerminal, ATerminalClaimingAnAbsurdSizeIsNoHindrance) {
  const std::vector<SceneTime> scenes = ListedScenes();
  ASSERT_FALSE(scenes.empty());
  TempDir dir;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 65535;
  size.ws_row = 65535;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const std::string binary = TuskBinary();
  const std::string data = BuildDir();
  const std::string start = SecondsText(scenes.back().ms - 1500);  // the last moments of the show
  const std::string err = (dir / "stderr.bin").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The terminal's own session, as a shell would start the program in it.
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err_fd < 0 || ::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(126);
    ::close(master);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execl(binary.c_str(), binary.c_str(), "--display=terminal", "--mute", "--data", data.c_str(), "--start",
            start.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ::close(slave);
  // Everything the terminal is sent, until the program has gone (then reads fail).
  size_t sent = 0;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << ReadText(dir / "stderr.bin");
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(dir / "stderr.bin");
  EXPECT_EQ(ReadText(dir / "stderr.bin"), "");
  EXPECT_GT(sent, 0u);
  // Its cells are a few megabytes at most; billions of them would be tens of gigabytes.
  EXPECT_LT(usage.ru_maxrss, 1L << 20) << "peak resident kilobytes";
}

#ifdef TUSK_REFUSED_THREADS_LIBRARY
// No exception ends the program: a thread the system will not give the show (out of
// processes for this user) is said, with its own status, and the terminal is given
// back as it was.
TEST(TuskInATerminal, AThreadTheSystemRefusesIsSaidAndTheTerminalGivenBack) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 24;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  const std::string binary = TuskBinary();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0) ::_exit(126);
    ::close(master);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("LD_PRELOAD", TUSK_REFUSED_THREADS_LIBRARY, 1);
    ::execl(binary.c_str(), binary.c_str(), "--display=terminal", "--no-player", "--mute", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // What it said is waiting in the terminal (a line, far less than it holds).
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string said;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(n));
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  ::close(master);
  ::close(slave);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << said;
  EXPECT_EQ(WEXITSTATUS(status), 6) << said;
  EXPECT_EQ(said, "tusk: cannot go on: the show's thread cannot be started (Resource temporarily unavailable)\r\n");
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and line input as they were";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}
#endif

TEST(TuskInATerminal, TheVolumeFailureMessagesStayReadable) {
  // The data folder named, so that no volume elsewhere is looked for.
  TuskInTmux run("--display=terminal --data .", false);
  ASSERT_TRUE(run.tmux->Started());
  EXPECT_EQ(run.Status(), "1");
  // Then the program's note of why, which standard error shares the terminal for.
  run.ExpectGivenBack({"Waiting for Tonbox to start....", "GO!", "Press a key to end .Can't find Tusk.Vol ...", "",
                       "Restart your fucking computer ...", "tusk: cannot open ./tusk.vol: No such file or directory"});
}

TEST(TuskInATerminal, TheTerminalDisplayNeedsATerminal) {
  TempDir dir;
  const std::string command =
      "cd '" + dir.Path().string() + "' && '" + TuskBinary() + "' --display=terminal >stdout.bin 2>stderr.bin";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(ReadText(dir / "stdout.bin"), "");
  EXPECT_EQ(ReadText(dir / "stderr.bin"), "tusk: cannot play in the terminal: standard output is not a terminal\n");
}

// The colours the terminal is sent: 24-bit where COLORTERM says so, the 256-colour
// palette where TERM names it, else the 16 basic colours; --colors chooses.
struct ColoursCase {
  const char* name;
  const char* environment;
  const char* arguments;
  int kind;  // 24, 256 or 16
};

void PrintTo(const ColoursCase& c, std::ostream* os) { *os << c.name; }

class TerminalColours : public ::testing::TestWithParam<ColoursCase> {};

TEST_P(TerminalColours, FollowTheTerminalOrTheOption) {
  const ColoursCase& c = GetParam();
  // The duck over the panorama: many colours.
  TuskInTmux run(std::string("--mute --start 27 ") + c.arguments, true, c.environment);
  ASSERT_TRUE(run.tmux->Started());
  ASSERT_TRUE(run.WaitForTheShow()) << run.tmux->Capture().Text();
  // Coloured cells once the picture is drawn.
  std::vector<int64_t> colours;
  ASSERT_TRUE(WaitUntil([&] {
    colours.clear();
    for (const ScreenCell& cell : run.tmux->Capture().cells) {
      if (cell.bg >= 0) colours.push_back(cell.bg);
      if (cell.fg >= 0 && cell.text != " ") colours.push_back(cell.fg);
    }
    return colours.size() > 1000;
  })) << run.tmux->Capture().Text();
  run.tmux->SendKeys("C-c");
  EXPECT_EQ(run.Status(), "130");
  size_t rgb = 0, palette = 0, basic = 0;
  for (const int64_t colour : colours) {
    if (colour < 0x1000000) ++rgb;
    else if ((colour & 0xFF) >= 16) ++palette;
    else ++basic;
  }
  switch (c.kind) {
    case 24: EXPECT_EQ(palette + basic, 0u); break;
    case 256: EXPECT_EQ(rgb + basic, 0u); break;
    default: EXPECT_EQ(rgb + palette, 0u); break;
  }
  EXPECT_GT(c.kind == 24 ? rgb : c.kind == 256 ? palette : basic, 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalColours,
    ::testing::Values(ColoursCase{"TrueColourTerminal", "COLORTERM=truecolor TERM=xterm-256color", "", 24},
                      ColoursCase{"Palette256Terminal", "-u COLORTERM TERM=xterm-256color", "", 256},
                      ColoursCase{"BasicTerminal", "-u COLORTERM TERM=xterm", "", 16},
                      ColoursCase{"Forced256", "COLORTERM=truecolor TERM=xterm-256color", "--colors=256", 256},
                      ColoursCase{"Forced16", "COLORTERM=truecolor TERM=xterm-256color", "--colors 16", 16},
                      ColoursCase{"Forced24bit", "-u COLORTERM TERM=xterm", "--colors=24bit", 24}),
    [](const ::testing::TestParamInfo<ColoursCase>& param) { return std::string(param.param.name); });

TEST(TerminalOption, DisplayValuesParse) {
  struct Case {
    std::vector<std::string> args;
    app::DisplayChoice display;
    std::string error;
  };
  const Case cases[] = {
      {{"--display=terminal"}, app::DisplayChoice::Terminal, ""},
      {{"--display", "terminal"}, app::DisplayChoice::Terminal, ""},
      {{"--display=window"}, app::DisplayChoice::Window, ""},
      {{}, app::DisplayChoice::Auto, ""},
      {{"--display=tty"},
       app::DisplayChoice::Auto,
       "unknown display 'tty' (choose auto, window, terminal or headless)"},
  };
  for (const Case& c : cases) {
    const app::ParseResult r = app::ParseOptions(c.args);
    EXPECT_EQ(r.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(r.options.display, c.display);
    }
  }
  EXPECT_NE(app::UsageText().find("terminal"), std::string::npos);
}

}  // namespace
}  // namespace tusk::testing
