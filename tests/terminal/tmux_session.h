#pragma once
// A real terminal for tests: a detached tmux session of a given size running a script,
// whose screen (characters, 24-bit colours, cursor, alternate screen) is read back
// with capture-pane.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tusk::testing {

// One cell as tmux holds it; colours are 0xRRGGBB, or -1 for the terminal's default.
struct ScreenCell {
  std::string text = " ";  // the character, UTF-8
  int64_t fg = -1;
  int64_t bg = -1;
};

struct TerminalScreenState {
  int columns = 0;
  int rows = 0;
  std::vector<ScreenCell> cells;  // row by row; cells tmux left out are default blanks
  int cursor_x = 0;
  int cursor_y = 0;
  bool cursor_visible = false;
  bool alternate = false;

  const ScreenCell& At(int row, int column) const { return cells[static_cast<size_t>(row * columns + column)]; }
  // The characters of a row, trailing blanks removed.
  std::string RowText(int row) const;
  // Every row's text, one a line, for failure messages.
  std::string Text() const;
};

// Cells from capture-pane -e output (SGR colour changes and UTF-8 text).
std::vector<ScreenCell> ParseCapture(const std::string& captured, int columns, int rows);

class TmuxSession {
 public:
  // Starts `bash script` in a new detached session of columns x rows cells.
  TmuxSession(int columns, int rows, const std::filesystem::path& script);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool Started() const { return started_; }
  std::string Tmux(const std::string& arguments) const;  // its output
  std::string Format(const std::string& format) const;   // display-message -p, without the line end
  TerminalScreenState Capture() const;
  // The screen's lines as written, lines the terminal wrapped joined again, trailing
  // blanks removed; the blank lines at the bottom left out.
  std::vector<std::string> Lines() const;
  void SendKeys(const std::string& keys) const;
  void Resize(int columns, int rows) const;
  // The process the session started (bash) and its first child, if any.
  int PanePid() const;
  int PaneChildPid() const;

 private:
  std::string socket_;
  bool started_ = false;
};

// Polls `condition` every 20 ms until it holds, however long that takes on a busy
// machine; returns false only once `over` says it never can (the program that was to
// bring it about has ended) and it still does not.
bool WaitUntil(const std::function<bool()>& condition, const std::function<bool()>& over = {});

// The script text that records the terminal's settings before and after `command`,
// its exit status, and then keeps the pane open.
std::string RecordingScript(const std::filesystem::path& dir, const std::string& command);
// What such a script recorded; empty while it has not got there.
std::string ReadText(const std::filesystem::path& path);

}  // namespace tusk::testing
