// The terminal display in real terminals: scenarios played in tmux panes and read back
// cell by cell, and the display on a pseudo-terminal that nobody reads.
#include "platform/terminal/terminal_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "terminal_scenarios.h"
#include "tmux_session.h"

namespace tusk::testing {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kTextGrey = 0xAAAAAA;

bool ShowsBlack(const ScreenCell& cell) {
  // tmux leaves blanks at a row's end out of its capture; those read as default.
  return cell.text == " " && (cell.bg == kBlack || cell.bg == -1);
}

// A scenario in a tmux pane, with the pane's recorded results.
struct ScenarioRun {
  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;

  ScenarioRun(const std::string& name, int columns, int rows) {
    WriteFile(dir / "run.sh", ToBytes(RecordingScript(dir.Path(), ScenarioCommand(name, dir.Path()))));
    tmux = std::make_unique<TmuxSession>(columns, rows, dir / "run.sh");
  }
  static std::vector<uint8_t> ToBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

  TerminalScreenState WaitForScreen(const std::function<bool(const TerminalScreenState&)>& ready) {
    TerminalScreenState state;
    const bool ok = WaitUntil(
        [&] {
          state = tmux->Capture();
          return !state.cells.empty() && ready(state);
        },
        [&] { return !ReadText(dir / "status").empty(); });
    EXPECT_TRUE(ok) << "the screen never got there; it shows:\n" << state.Text();
    return state;
  }
  void Finish() { WriteFile(dir / "finish", {}); }
  // The scenario's exit status, once the pane's script has recorded it.
  std::string Status() {
    std::string status;
    EXPECT_TRUE(WaitUntil([&] { return !(status = ReadText(dir / "status")).empty(); })) << "the program never ended";
    return status.substr(0, status.find('\n'));
  }
  void ExpectTerminalGivenBack(const TerminalScreenState& state) {
    EXPECT_EQ(ReadText(dir / "stty.after"), ReadText(dir / "stty.before")) << "terminal settings not restored";
    EXPECT_FALSE(state.alternate) << "still on the alternate screen";
    EXPECT_TRUE(state.cursor_visible) << "cursor left hidden";
    for (int row = 0; row < state.rows; ++row) {
      for (int column = 0; column < state.columns; ++column) {
        const ScreenCell& cell = state.At(row, column);
        ASSERT_TRUE(cell.fg == -1 && cell.bg == -1) << "colours left at " << row << "," << column;
      }
    }
  }
};

void ExpectQuadrants(const TerminalScreenState& s, const machine::DisplayFrame& frame) {
  const uint32_t tl = ShownColour(frame, kQuadrantColours[0]);
  const uint32_t tr = ShownColour(frame, kQuadrantColours[1]);
  const uint32_t bl = ShownColour(frame, kQuadrantColours[2]);
  const uint32_t br = ShownColour(frame, kQuadrantColours[3]);
  // 80 x 24: a picture of 64 x 48 dots, 24 rows high, at column 8. Dot row 24 covers
  // screen rows 100..103 (top colours) and dot row 25 rows 104..107 (bottom colours),
  // so cell row 12 is split by the half block.
  for (int row = 0; row < 24; ++row) {
    for (int column = 0; column < 80; ++column) {
      SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(column));
      const ScreenCell& cell = s.At(row, column);
      if (column < 8 || column >= 72) {
        ASSERT_TRUE(ShowsBlack(cell)) << cell.text << " bg " << cell.bg;
        continue;
      }
      const bool left = column < 40;
      if (row == 12) {
        ASSERT_EQ(cell.text, "\u2580");
        ASSERT_EQ(cell.fg, left ? tl : tr);
        ASSERT_EQ(cell.bg, left ? bl : br);
      } else {
        ASSERT_EQ(cell.text, " ");
        ASSERT_EQ(cell.bg, row < 12 ? (left ? tl : tr) : (left ? bl : br));
      }
    }
  }
}

TEST(TerminalDisplay, AGraphicsFrameBecomesHalfBlockCellsAt4By3) {
  ScenarioRun run(kQuadrantsScenario, 80, 24);
  ASSERT_TRUE(run.tmux->Started());
  const auto frame = QuadrantFrame();
  const uint32_t tl = ShownColour(*frame, kQuadrantColours[0]);
  const TerminalScreenState s = run.WaitForScreen([&](const TerminalScreenState& st) {
    return st.alternate && st.At(0, 8).bg == tl && st.At(23, 71).bg == ShownColour(*frame, kQuadrantColours[3]);
  });
  EXPECT_FALSE(s.cursor_visible);
  ExpectQuadrants(s, *frame);

  // At the end of the show: the normal screen, the line printed before the show where
  // it was, the one printed during the show below it.
  run.Finish();
  EXPECT_EQ(run.Status(), "0");
  const TerminalScreenState after = run.tmux->Capture();
  run.ExpectTerminalGivenBack(after);
  EXPECT_EQ(after.RowText(0), "Before the show") << after.Text();
  EXPECT_EQ(after.RowText(1), kScenarioDuringUtf8) << after.Text();
  EXPECT_EQ(after.RowText(2), "") << after.Text();
}

TEST(TerminalDisplay, ResizingRefitsThePictureAndCtrlCGivesTheTerminalBack) {
  ScenarioRun run(kQuadrantsScenario, 80, 24);
  ASSERT_TRUE(run.tmux->Started());
  const auto frame = QuadrantFrame();
  const uint32_t tl = ShownColour(*frame, kQuadrantColours[0]);
  const uint32_t tr = ShownColour(*frame, kQuadrantColours[1]);
  const uint32_t bl = ShownColour(*frame, kQuadrantColours[2]);
  const uint32_t br = ShownColour(*frame, kQuadrantColours[3]);
  run.WaitForScreen([&](const TerminalScreenState& st) { return st.alternate && st.At(0, 8).bg == tl; });

  // 160 x 50: 133 x 100 dots at column 13, all 50 rows; dot column 66 straddles the
  // middle, dot row 52 (cell row 26) is the first of the bottom colours.
  run.tmux->Resize(160, 50);
  const TerminalScreenState s = run.WaitForScreen([&](const TerminalScreenState& st) {
    return st.columns == 160 && st.rows == 50 && st.At(0, 13).bg == tl && ShowsBlack(st.At(0, 12)) &&
           st.At(49, 145).bg == br;
  });
  for (int row = 0; row < 50; ++row) {
    for (int column = 0; column < 160; ++column) {
      SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(column));
      const ScreenCell& cell = s.At(row, column);
      if (column < 13 || column >= 146) {
        ASSERT_TRUE(ShowsBlack(cell));
      } else if (column != 79) {
        ASSERT_EQ(cell.text, " ");
        ASSERT_EQ(cell.bg, row < 26 ? (column < 79 ? tl : tr) : (column < 79 ? bl : br));
      }
    }
  }

  run.tmux->SendKeys("C-c");
  EXPECT_EQ(run.Status(), "130");
  const TerminalScreenState after = run.tmux->Capture();
  run.ExpectTerminalGivenBack(after);
  EXPECT_EQ(after.RowText(0), "Before the show") << after.Text();
  EXPECT_EQ(after.RowText(1), kScenarioDuringUtf8) << after.Text();
}

std::string Repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(TerminalDisplay, TheFirmwareScreenIsTextWithItsBoxJoinedAndTheCursorPlaced) {
  ScenarioRun run(kFirmwareScenario, 100, 30);
  ASSERT_TRUE(run.tmux->Started());
  // 80 x 25 centred in 100 x 30: text row r, column c at terminal row 2 + r, column 10 + c.
  const std::string margin(10, ' ');
  // The whole screen is sent at once; the cursor is placed last.
  const TerminalScreenState s = run.WaitForScreen([&](const TerminalScreenState& st) {
    return st.alternate && st.RowText(2 + 11).find("\u2518") != std::string::npos && st.cursor_y == 2 + 12;
  });
  const std::vector<std::string> rows = {
      "",
      margin + std::string(31, ' ') + "Award software inc.",
      margin + "\u2552" + Repeat("\u2550", 75) + "\u2555",
      margin + "\u2502Cpu Type:       Brovo 8                   Base Memory:     1 Kb            \u2502",
      margin + "\u2502Co-Processor:   Na wczasach               Extended Memory: Ni ma           \u2502",
      margin + "\u2502CPU Clock:      Casio                     Cache Memory:    Kasze memory?   \u2502",
      margin + "\u251C" + Repeat("\u2500", 75) + "\u2524",
      margin + "\u2502Disc drive A:  magnetofon                 Hard disk C: 10 Mb               \u2502",
      margin + "\u2502Disc drive B:  suszarka                   Hard disk D: wypadl              \u2502",
      margin + "\u2502Keyboard:      ino joystick               Mouse: Ino kulka zostala         \u2502",
      margin + "\u2502" + std::string(75, ' ') + "\u2502",
      margin + "\u2514" + Repeat("\u2500", 75) + "\u2518",
  };
  for (int row = 0; row < 30; ++row) {
    const std::string want =
        row >= 2 && row - 2 < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row - 2)] : "";
    EXPECT_EQ(s.RowText(row), want) << "row " << row;
  }
  // Grey on black, the cursor shown where the show left it: row 12, column 0.
  EXPECT_EQ(s.At(2 + 3, 10 + 1).text, "C");
  EXPECT_EQ(s.At(2 + 3, 10 + 1).fg, kTextGrey);
  EXPECT_EQ(s.At(2 + 3, 10 + 1).bg, kBlack);
  EXPECT_EQ(s.At(2 + 2, 10).fg, kTextGrey);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_EQ(s.cursor_x, 10);
  EXPECT_EQ(s.cursor_y, 2 + 12);

  run.tmux->SendKeys("C-c");
  EXPECT_EQ(run.Status(), "130");
  const TerminalScreenState after = run.tmux->Capture();
  run.ExpectTerminalGivenBack(after);
  EXPECT_EQ(after.RowText(0), "Before the show") << after.Text();
  EXPECT_EQ(after.RowText(1), "") << after.Text();
}

// Ctrl+Z where nothing could continue the program: the pane's shell runs it without
// job control, so its process group is orphaned and the system would not stop it. The
// show goes on, on its own screen, the terminal as it was; Ctrl+C then gives it back.
TEST(TerminalDisplay, CtrlZWithNobodyToContinueTheProgramKeepsTheShow) {
  ScenarioRun run(kStopScenario, 80, 24);
  ASSERT_TRUE(run.tmux->Started());
  const auto ended = [&] { return !ReadText(run.dir / "status").empty(); };
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.dir / "drawn"); }, ended));
  run.tmux->SendKeys("C-z");
  // Taken, and a frame sent after it.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.dir / "after-stop"); }, ended));
  const TerminalScreenState during = run.tmux->Capture();
  EXPECT_TRUE(during.alternate) << "the show left its screen:\n" << during.Text();
  EXPECT_FALSE(during.cursor_visible);

  run.tmux->SendKeys("C-c");
  EXPECT_EQ(run.Status(), "130");
  const TerminalScreenState after = run.tmux->Capture();
  run.ExpectTerminalGivenBack(after);
  EXPECT_EQ(after.RowText(0), "Before the show") << after.Text();
  EXPECT_EQ(after.RowText(1), kScenarioDuringUtf8) << after.Text();
  EXPECT_EQ(after.RowText(2), "") << "nothing drawn over the normal screen:\n" << after.Text();
}

TEST(TerminalDisplay, AProgramThatCrashesStillGivesTheTerminalBack) {
  ScenarioRun run(kAbortScenario, 80, 24);
  ASSERT_TRUE(run.tmux->Started());
  EXPECT_EQ(run.Status(), "134");  // SIGABRT
  const TerminalScreenState after = run.tmux->Capture();
  run.ExpectTerminalGivenBack(after);
  EXPECT_EQ(after.RowText(0), "Before the show") << after.Text();
}

// The display on a pseudo-terminal whose other end the test reads (or does not).
struct PtyRig {
  int master = -1;
  int slave = -1;
  termios before{};
  std::unique_ptr<platform::TerminalDisplay> display;
  std::atomic<bool> finished{false};
  std::thread writer;
  platform::LiveEnd end = platform::LiveEnd::Interrupted;
  std::string output;
  std::thread reader;
  std::atomic<bool> reading{false};

  PtyRig() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
    // Bytes reach the test as written: no LF to CR LF on the way.
    ::tcgetattr(slave, &before);
    before.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    ::tcsetattr(slave, TCSANOW, &before);
    std::string error;
    display = platform::TerminalDisplay::Open(slave, platform::TerminalColours::TrueColour, error);
    EXPECT_TRUE(display) << error;
    if (display) writer = std::thread([this] { end = display->Run(finished); });
  }
  void StartReading() {
    reading = true;
    reader = std::thread([this] {
      char buffer[65536];
      while (true) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          const ssize_t n = ::read(master, buffer, sizeof buffer);
          if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
          if (n <= 0) break;
          output.append(buffer, static_cast<size_t>(n));
        } else if (!reading) {
          break;
        }
      }
    });
  }
  // Ends the show, gives the terminal back, and collects everything written.
  void End() {
    finished = true;
    display->WakeUp();
    if (writer.joinable()) writer.join();
    display.reset();
    reading = false;
    if (reader.joinable()) reader.join();
  }
  ~PtyRig() {
    if (display) End();
    if (reader.joinable()) {
      reading = false;
      reader.join();
    }
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

TEST(TerminalDisplay, ATerminalThatCannotKeepUpHasFramesDroppedNotQueued) {
  PtyRig rig;
  ASSERT_TRUE(rig.display);
  // Nobody reads the terminal, so a frame or two fill it. Every frame is noise in a
  // grey ramp, different everywhere from the one before.
  auto frame = QuadrantFrame();
  frame->show_owns_display = true;
  for (size_t c = 0; c < frame->palette.size(); ++c) frame->palette[c] = static_cast<uint8_t>((c / 3) & 63);
  uint32_t seed = 1;
  int presented = 0;
  int after_full = 0;
  // Frames are presented until the terminal has been full for 100 of them: however
  // long the display's thread takes to fill it on a busy machine.
  while (after_full < 100) {
    for (uint8_t& pixel : frame->pixels) {
      seed = seed * 1664525u + 1013904223u;
      pixel = static_cast<uint8_t>(seed >> 24);
    }
    frame->retrace = static_cast<uint64_t>(presented);
    rig.display->Present(*frame);  // returns although the terminal takes nothing
    ++presented;
    if (rig.display->Stats().output_pending) ++after_full;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(rig.display->Stats().frames_presented, static_cast<uint64_t>(presented));
  const auto frames = static_cast<uint64_t>(presented);

  rig.StartReading();
  // Once the terminal reads again, the newest frame is the one that reaches it.
  EXPECT_TRUE(WaitUntil([&] {
    const auto stats = rig.display->Stats();
    return stats.last_retrace_sent == frames - 1 && !stats.output_pending;
  }));
  const platform::TerminalStats stats = rig.display->Stats();
  SCOPED_TRACE("presented " + std::to_string(stats.frames_presented) + ", sent " + std::to_string(stats.frames_sent) +
               ", bytes " + std::to_string(stats.bytes_written));
  EXPECT_LT(stats.frames_sent, frames / 2);
  EXPECT_GE(stats.frames_sent, 2u);
  rig.End();
  EXPECT_EQ(rig.end, platform::LiveEnd::ShowFinished);
  // Every byte counted reached the terminal, up to the restore (which begins with CAN).
  EXPECT_EQ(stats.bytes_written, rig.output.find('\x18'));
}

TEST(TerminalDisplay, ConsoleLinesStayOnTheNormalScreenAroundTheShow) {
  PtyRig rig;
  ASSERT_TRUE(rig.display);
  rig.StartReading();
  const int console = rig.display->ConsoleFd();
  const std::string before = "Start\r\n";
  ASSERT_EQ(::write(console, before.data(), before.size()), static_cast<ssize_t>(before.size()));
  auto frame = QuadrantFrame();
  frame->show_owns_display = true;
  rig.display->Present(*frame);
  ASSERT_TRUE(WaitUntil([&] { return rig.display->Stats().frames_sent == 1; }));
  const std::string during = "Box \xDA\xC4\xBF";  // no line end: the prompt must not follow it
  ASSERT_EQ(::write(console, during.data(), during.size()), static_cast<ssize_t>(during.size()));
  rig.End();

  const std::string& out = rig.output;
  const size_t start = out.find(before);
  const size_t enter = out.find("\x1b[?1049h");
  const size_t leave = out.find("\x1b[?1049l");
  const size_t box = out.find("Box \u250C\u2500\u2510\r\n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  ASSERT_NE(box, std::string::npos) << "the held line is missing or not ended";
  EXPECT_LT(start, enter);
  EXPECT_LT(enter, leave);
  EXPECT_LT(leave, box);
  EXPECT_EQ(out.substr(box), "Box \u250C\u2500\u2510\r\n") << "bytes after the held line";

  termios after{};
  ASSERT_EQ(::tcgetattr(rig.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, rig.before.c_lflag);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
}

TEST(TerminalDisplay, OnlyATerminalCanBeOpened) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(fds), 0);
  std::string error;
  EXPECT_EQ(platform::TerminalDisplay::Open(fds[1], platform::TerminalColours::TrueColour, error), nullptr);
  EXPECT_EQ(error, "standard output is not a terminal");
  EXPECT_FALSE(platform::TerminalDisplay::Available(fds[1]));
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace tusk::testing
