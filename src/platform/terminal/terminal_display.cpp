#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/os/interrupts.h"
#include "platform/os/job_control.h"
#include "platform/os/out_of_memory.h"
#include "platform/text/cp437.h"
#include "platform/text/text_screen_utf8.h"

namespace tusk::platform {

namespace {

constexpr const char* kEnterShow = "\x1b[?1049h";
// CAN first: it cancels an escape sequence that an abandoned frame left half sent.
// Then colours off, the alternate screen cleared (a terminal without one keeps no
// picture), the cursor shown and the normal screen back.
constexpr const char* kLeaveShow = "\x18\x1b[0m\x1b[?2026l\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";
constexpr int kPollTimeoutMs = 100;
// How long restoring waits for a busy terminal to take the rest of a frame.
constexpr int kRestoreWaitMs = 1000;

// State the signal handlers reach; one terminal display at a time.
std::atomic<int> g_wake_write_fd{-1};
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_suspend = 0;
volatile sig_atomic_t g_continued = 0;
// For a restore from a fatal signal, which may come at any moment.
std::atomic<bool> g_armed{false};
std::atomic<bool> g_in_show{false};
int g_tty_fd = -1;
termios g_saved_termios{};

// Ctrl+C, SIGTERM and a hang-up are the interrupt module's; these are the terminal's.
constexpr std::array<int, 3> kHandledSignals = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, kHandledSignals.size()> g_old_actions{};
std::array<struct sigaction, kFatalSignals.size()> g_old_fatal_actions{};

void Wake() {
  const int fd = g_wake_write_fd.load();
  if (fd < 0) return;
  const char byte = 1;
  const ssize_t ignored = ::write(fd, &byte, 1);  // a full pipe wakes the reader as well
  (void)ignored;
}

// Only async-signal-safe calls from here on.
void EmergencyRestore() {
  if (!g_armed.exchange(false)) return;
  if (g_in_show.load()) {
    const ssize_t ignored = ::write(g_tty_fd, kLeaveShow, std::strlen(kLeaveShow));
    (void)ignored;
  }
  ::tcsetattr(g_tty_fd, TCSANOW, &g_saved_termios);
}

extern "C" void OnSignal(int signal_number) {
  const int saved_errno = errno;
  switch (signal_number) {
    case SIGWINCH: g_resized = 1; break;
    case SIGTSTP: g_suspend = 1; break;
    case SIGCONT: g_continued = 1; break;
    default: break;
  }
  Wake();
  errno = saved_errno;
}

extern "C" void OnFatalSignal(int signal_number) {
  EmergencyRestore();
  // The handler was installed to run once: the signal now does what it would have done.
  ::raise(signal_number);
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked write returns so the loop can look
  for (size_t i = 0; i < kHandledSignals.size(); ++i) ::sigaction(kHandledSignals[i], &action, &g_old_actions[i]);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &fatal, &g_old_fatal_actions[i]);
}

void RemoveHandlers() {
  for (size_t i = 0; i < kHandledSignals.size(); ++i) ::sigaction(kHandledSignals[i], &g_old_actions[i], nullptr);
  for (size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &g_old_fatal_actions[i], nullptr);
}

TerminalSize QuerySize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return TerminalSize{};
  return TerminalSize{ws.ws_col, ws.ws_row};
}

// The terminal as the show wants it: no echo, no line editing; Ctrl+C still signals.
void TakeTerminal(int fd) {
  termios raw = g_saved_termios;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &raw);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void DrainFd(int fd) {
  char buffer[256];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

bool MakePipe(int fds[2], bool nonblocking_write) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  if (nonblocking_write) ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return true;
}

}  // namespace

bool TerminalDisplay::Available(int fd) {
  if (::isatty(fd) == 0) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open(int fd, TerminalColours colours, std::string& error) {
  if (::isatty(fd) == 0) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  if (g_armed.load()) {
    error = "the terminal is already in use";
    return nullptr;
  }
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<TerminalDisplay> display(new TerminalDisplay(colours));
  display->fd_ = fd;
  int wake[2] = {-1, -1};
  int console[2] = {-1, -1};
  if (!MakePipe(wake, true) || !MakePipe(console, false)) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    CloseFd(wake[0]);
    CloseFd(wake[1]);
    return nullptr;
  }
  display->wake_read_fd_ = wake[0];
  display->wake_write_fd_ = wake[1];
  g_wake_write_fd.store(wake[1]);
  display->console_read_fd_ = console[0];
  display->console_write_fd_ = console[1];
  // Writes must not block, but the shell shares this open terminal: open it anew, so
  // that non-blocking is ours alone. Without a name, blocking writes on the main
  // thread still never hold up the show.
  display->write_fd_ = fd;
  if (const char* name = ::ttyname(fd)) {
    const int own = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
      display->write_fd_ = own;
      display->own_write_fd_ = true;
    }
  }
  // The character map is built now, so that a complaint about it is a normal line.
  Cp437();

  g_tty_fd = fd;
  g_saved_termios = saved;
  g_resized = 0;
  g_suspend = 0;
  g_continued = 0;
  g_in_show.store(false);
  TakeTerminal(fd);
  InstallHandlers();
  CatchInterrupts();
  WakeOnInterrupt(wake[1]);
  g_armed.store(true);
  display->screen_.Resize(QuerySize(fd));
  return display;
}

TerminalDisplay::~TerminalDisplay() {
  Close();
  CloseFd(wake_write_fd_);
  CloseFd(wake_read_fd_);
  CloseFd(console_read_fd_);
  CloseFd(console_write_fd_);
  if (own_write_fd_) CloseFd(write_fd_);
}

void TerminalDisplay::WakeUp() { Wake(); }

TerminalStats TerminalDisplay::Stats() const {
  const uint64_t presented = mailbox_.Puts();
  std::lock_guard<std::mutex> lock(mutex_);
  TerminalStats stats = stats_;
  stats.frames_presented = presented;
  return stats;
}

void TerminalDisplay::ReadConsole() {
  char buffer[512];
  while (true) {
    const ssize_t n = ::read(console_read_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    console_in_.append(buffer, static_cast<size_t>(n));
  }
  if (in_show_) {
    held_ += console_in_;
    console_in_.clear();
  }
}

void TerminalDisplay::PassConsoleOn(std::string& out) {
  // Code page 437 bytes as the characters a text screen would show; control bytes
  // (CR, LF, ...) act as they do there.
  const Cp437Map& map = Cp437();
  for (const std::string* bytes : {&held_, &console_in_}) {
    for (const char c : *bytes) {
      const auto byte = static_cast<uint8_t>(c);
      if (byte < 0x80) {
        out.push_back(c);
      } else {
        const char32_t character = map.unicode[byte];
        AppendUtf8(character == 0 || IsControlCharacter(character) ? U'?' : character, out);
      }
      console_line_open_ = byte != '\n';
    }
  }
  held_.clear();
  console_in_.clear();
}

void TerminalDisplay::EnterShow() {
  out_ += kEnterShow;
  screen_.Invalidate();
  in_show_ = true;
  g_in_show.store(true);
}

bool TerminalDisplay::WritePending() {
  if (out_done_ < out_.size()) {
    const ssize_t n = ::write(write_fd_, out_.data() + out_done_, out_.size() - out_done_);
    if (n > 0) {
      out_done_ += static_cast<size_t>(n);
      std::lock_guard<std::mutex> lock(mutex_);
      stats_.bytes_written += static_cast<uint64_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;  // the terminal is gone
    }
  }
  if (out_done_ == out_.size()) {
    out_.clear();
    out_done_ = 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stats_.output_pending = !out_.empty();
  return true;
}

void TerminalDisplay::FinishPending() {
  // A terminal that takes nothing for this long is not waited for any longer.
  constexpr int kStepMs = 10;
  for (int waited_ms = 0; !out_.empty() && waited_ms < kRestoreWaitMs; waited_ms += kStepMs) {
    if (!WritePending()) return;
    if (!out_.empty()) {
      pollfd p{write_fd_, POLLOUT, 0};
      ::poll(&p, 1, kStepMs);
    }
  }
}

void TerminalDisplay::Suspend() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.stops_asked;
  }
  // Nobody could continue a stopped program here, and the system would not stop it:
  // the show goes on, the terminal as it is.
  if (ProcessGroupOrphaned()) return;
  // Ctrl+Z: the terminal goes back to the shell while the program is stopped.
  if (in_show_) out_ += kLeaveShow;
  FinishPending();
  suspended_ = true;
  g_in_show.store(false);
  out_.clear();
  out_done_ = 0;
  ::tcsetattr(fd_, TCSANOW, &g_saved_termios);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop, &ours);
  ::raise(SIGTSTP);
  // Continued: SIGCONT has asked for the terminal to be taken again.
  ::sigaction(SIGTSTP, &ours, nullptr);
  // Or the group was orphaned just now, the stop thrown away, and no SIGCONT comes:
  // the show takes the terminal again at once.
  if (g_continued == 0 && ProcessGroupOrphaned()) Resume();
}

void TerminalDisplay::Resume() {
  TakeTerminal(fd_);
  if (in_show_) {
    out_ += kEnterShow;
    g_in_show.store(true);
  }
  suspended_ = false;
  screen_.Resize(QuerySize(fd_));
  redraw_ = true;
}

LiveEnd TerminalDisplay::Run(const std::atomic<bool>& finished) {
  try {
    return SendFrames(finished);
  } catch (const std::bad_alloc&) {
    // The show's thread still runs and cannot be waited for: the terminal is given
    // back as it was (with the memory of the frame in hand), and the program ends.
    std::string().swap(out_);
    out_done_ = 0;
    try {
      Close();
    } catch (const std::bad_alloc&) {
      ::tcsetattr(fd_, TCSANOW, &g_saved_termios);
    }
    EndOutOfMemory("tusk");
  }
}

LiveEnd TerminalDisplay::SendFrames(const std::atomic<bool>& finished) {
  while (true) {
    if (Interrupted()) return LiveEnd::Interrupted;
    if (finished.load()) {
      ReadConsole();
      return LiveEnd::ShowFinished;
    }
    if (g_suspend != 0) {
      g_suspend = 0;
      Suspend();
    }
    if (g_continued != 0) {
      g_continued = 0;
      Resume();
    }
    if (g_resized != 0) {
      g_resized = 0;
      screen_.Resize(QuerySize(fd_));
      redraw_ = true;
    }
    DrainFd(wake_read_fd_);
    ReadConsole();
    // A new frame only once the terminal has taken the last one: meanwhile newer
    // frames replace the waiting one in the mailbox.
    if (out_.empty()) {
      const bool got = mailbox_.Take(current_);
      // Messages printed before this frame was presented are in the pipe by now.
      if (got) ReadConsole();
      if (!in_show_) PassConsoleOn(out_);
      if (got && current_->show_owns_display && !in_show_) EnterShow();
      if (in_show_ && (got || redraw_)) {
        const size_t before = out_.size();
        screen_.Encode(*current_, out_);
        redraw_ = false;
        if (out_.size() != before) {
          std::lock_guard<std::mutex> lock(mutex_);
          ++stats_.frames_sent;
          stats_.last_retrace_sent = current_->retrace;
          stats_.output_pending = true;  // at once, with the frame: it is not out yet
        }
      }
    }
    if (!WritePending()) return LiveEnd::Interrupted;

    std::array<pollfd, 3> fds{};
    fds[0] = pollfd{wake_read_fd_, POLLIN, 0};
    fds[1] = pollfd{console_read_fd_, POLLIN, 0};
    nfds_t count = 2;
    if (!out_.empty()) fds[count++] = pollfd{write_fd_, POLLOUT, 0};
    ::poll(fds.data(), count, kPollTimeoutMs);
  }
}

void TerminalDisplay::Close() {
  if (restored_) return;
  restored_ = true;
  g_wake_write_fd.store(-1);
  WakeOnInterrupt(-1);
  if (g_armed.exchange(false)) {
    ReadConsole();
    FinishPending();
    if (in_show_ && !suspended_) {
      // Whatever of a frame the terminal did not take is dropped; CAN ends its sequence.
      out_.clear();
      out_done_ = 0;
      out_ += kLeaveShow;
    }
    if (in_show_) {
      in_show_ = false;
      g_in_show.store(false);
    }
    PassConsoleOn(out_);
    // The shell's prompt starts on a line of its own.
    if (console_line_open_) out_ += "\r\n";
    FinishPending();
    ::tcsetattr(fd_, TCSANOW, &g_saved_termios);
    // Keys pressed during the show are not for the shell.
    ::tcflush(fd_, TCIFLUSH);
    RemoveHandlers();
  }
}

}  // namespace tusk::platform
