/*
 * Drives tmux for terminal tests. Each TmuxSession starts its own tmux server on a socket named
 * from the process id and a counter, and runs a bash script in a detached session of the given
 * size; the destructor kills that server. Every query goes through Tmux, which runs the tmux
 * command line through popen with stderr discarded. Capture reads the pane's size and cursor in
 * one format query, then turns an escaped capture-pane dump into coloured cells through
 * ParseCapture and ApplySgr. Helpers for polling, recording a shell command's run and reading
 * files support the same tests.
 */
#include "tmux_session.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace tusk::testing {

namespace {

// Each embedded quote becomes '\'', which closes the quoting, adds an escaped quote and reopens
// it. For example, it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// Returns everything the command wrote to stdout and discards its exit status. If popen fails, the
// result is empty, the same as a command that printed nothing.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// Applies one SGR parameter list to the colours.
void ApplySgr(const std::vector<int>& params, int64_t& fg, int64_t& bg) {
  // An empty list, as in ESC[m, resets both colours just as parameter 0 does, with -1 meaning the
  // terminal default.
  if (params.empty()) {
    fg = bg = -1;
    return;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      fg = bg = -1;
    } else if (p == 39) {
      fg = -1;
    } else if (p == 49) {
      bg = -1;
    } else if ((p == 38 || p == 48) && i + 1 < params.size()) {
      int64_t colour = -1;
      // After 38 or 48, a 2 takes three RGB values and a 5 takes one palette index. An incomplete
      // or unknown form stops the rest of the list from being read.
      if (params[i + 1] == 2 && i + 4 < params.size()) {
        colour = (int64_t{params[i + 2]} << 16) | (int64_t{params[i + 3]} << 8) | int64_t{params[i + 4]};
        i += 4;
      } else if (params[i + 1] == 5 && i + 2 < params.size()) {
        colour = 0x1000000 | params[i + 2];  // a palette colour: never equal to an RGB one
        i += 2;
      } else {
        break;
      }
      (p == 38 ? fg : bg) = colour;
    } else if (p >= 30 && p <= 37) {
      // Basic colours carry the same 0x1000000 palette tag: 30..37 give indices 0..7 and 90..97
      // give 8..15, so 91 becomes index 9.
      fg = 0x1000000 | (p - 30);
    } else if (p >= 40 && p <= 47) {
      bg = 0x1000000 | (p - 40);
    } else if (p >= 90 && p <= 97) {
      fg = 0x1000000 | (p - 90 + 8);
    } else if (p >= 100 && p <= 107) {
      bg = 0x1000000 | (p - 100 + 8);
    }
  }
}

}  // namespace

// Joins the row's cell texts and drops trailing spaces, so a blank row becomes an empty string.
std::string TerminalScreenState::RowText(int row) const {
  std::string out;
  for (int c = 0; c < columns; ++c) out += At(row, c).text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string TerminalScreenState::Text() const {
  std::string out;
  // Every row, blank ones included, ends in a newline.
  for (int r = 0; r < rows; ++r) out += RowText(r) + "\n";
  return out;
}

// Reads the capture byte by byte. Escape sequences change the current colours, but only SGR
// sequences ending in m have any effect. A newline starts the next row, and any other character
// fills the next cell with the colours in force. Characters past the last column are dropped,
// parsing stops at the last row, and cells never reached stay default.
std::vector<ScreenCell> ParseCapture(const std::string& captured, int columns, int rows) {
  std::vector<ScreenCell> cells(static_cast<size_t>(columns * rows));
  int64_t fg = -1, bg = -1;
  int row = 0, column = 0;
  size_t i = 0;
  while (i < captured.size() && row < rows) {
    const auto byte = static_cast<unsigned char>(captured[i]);
    if (byte == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t j = i + 2;
      std::vector<int> params;
      int value = 0;
      bool any = false;
      while (j < captured.size() && ((captured[j] >= '0' && captured[j] <= '9') || captured[j] == ';')) {
        if (captured[j] == ';') {
          params.push_back(value);
          value = 0;
          any = false;
        } else {
          value = value * 10 + (captured[j] - '0');
          any = true;
        }
        ++j;
      }
      // The last value is added only when digits followed it or a semicolon came before. So ESC[m
      // gives an empty list, while ESC[1; gives {1, 0}.
      if (any || !params.empty()) params.push_back(value);
      if (j < captured.size() && captured[j] == 'm') ApplySgr(params, fg, bg);
      // The final byte is skipped whatever it is.
      i = j + 1;
      continue;
    }
    if (byte == '\n') {
      ++row;
      column = 0;
      ++i;
      continue;
    }
    // The lead byte gives the UTF-8 length, so a multi-byte character fills exactly one cell.
    size_t length = 1;
    if (byte >= 0xF0) {
      length = 4;
    } else if (byte >= 0xE0) {
      length = 3;
    } else if (byte >= 0xC0) {
      length = 2;
    }
    if (column < columns) {
      ScreenCell& cell = cells[static_cast<size_t>(row * columns + column)];
      cell.text = captured.substr(i, length);
      cell.fg = fg;
      cell.bg = bg;
    }
    ++column;
    i += length;
  }
  return cells;
}

TmuxSession::TmuxSession(int columns, int rows, const std::filesystem::path& script) {
  static std::atomic<int> counter{0};
  // The socket name is unique for each process and for each session within it, so sessions never
  // share a server.
  socket_ = "tusk-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const std::string command = "bash " + Quote(script.string());
  Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " + Quote(command));
  // started_ is true only if the new session's name can be read back.
  started_ = Format("#{session_name}") != "";
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

std::string TmuxSession::Tmux(const std::string& arguments) const {
  // -L selects this session's own socket, and -f /dev/null keeps any user configuration from
  // loading.
  return RunCommand("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null");
}

std::string TmuxSession::Format(const std::string& format) const {
  std::string out = Tmux("display-message -p " + Quote(format));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TerminalScreenState TmuxSession::Capture() const {
  TerminalScreenState state;
  // One query for the pane's state, then the screen.
  std::istringstream fields(
      Format("#{pane_width} #{pane_height} #{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}"));
  int visible = 0, alternate = 0;
  // An empty reply fails the first read and leaves columns at 0, so the check below returns the
  // state with no cells.
  fields >> state.columns >> state.rows >> state.cursor_x >> state.cursor_y >> visible >> alternate;
  state.cursor_visible = visible != 0;
  state.alternate = alternate != 0;
  if (state.columns <= 0 || state.rows <= 0) return state;
  // -e keeps the colour escapes that ParseCapture reads.
  state.cells = ParseCapture(Tmux("capture-pane -e -p"), state.columns, state.rows);
  return state;
}

std::vector<std::string> TmuxSession::Lines() const {
  std::vector<std::string> lines;
  // -J joins wrapped lines, so a long line comes back as one string.
  std::istringstream captured(Tmux("capture-pane -p -J"));
  std::string line;
  while (std::getline(captured, line)) {
    // For a line of only spaces, npos + 1 wraps to 0 and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The keys go to tmux unquoted, so the caller passes tmux key names and does any quoting itself.
void TmuxSession::SendKeys(const std::string& keys) const { Tmux("send-keys " + keys); }

void TmuxSession::Resize(int columns, int rows) const {
  Tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

int TmuxSession::PanePid() const { return std::atoi(Format("#{pane_pid}").c_str()); }

int TmuxSession::PaneChildPid() const {
  const int pid = PanePid();
  // Reads the pane process's children list from /proc; atoi takes the first pid, or 0 when there
  // is none.
  const std::string children = ReadText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  return std::atoi(children.c_str());
}

// Polls every 20 ms with no limit of its own. When over reports true, the condition is checked one
// last time and that result is returned; with no over given, it waits forever.
bool WaitUntil(const std::function<bool()>& condition, const std::function<bool()>& over) {
  while (true) {
    if (condition()) return true;
    if (over && over()) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string RecordingScript(const std::filesystem::path& dir, const std::string& command) {
  const std::string d = Quote(dir.string());
  // The exit status goes to status.tmp and is then renamed to status, so a test that sees the
  // status file also finds stty.after already written. The final sleep keeps the pane open.
  return "cd " + d + "\n" + "stty -g > stty.before\n" + command + "\n" +
         "echo $? > status.tmp\n"
         "stty -g > stty.after\n"
         "mv status.tmp status\n"
         "exec sleep 600\n";
}

std::string ReadText(const std::filesystem::path& path) {
  // Reads the file in binary mode. A missing file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace tusk::testing
