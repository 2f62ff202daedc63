/*
 * Guards descriptors 0 to 2 at program start, then serialises writes to standard output and error
 * under one mutex. It tracks whether standard output's terminal has an unfinished last line, so
 * that a note to the same terminal, or EndLine, ends that line first.
 */
#include "platform/os/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/fd_sink.h"

namespace tusk::platform {

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only a descriptor that fcntl reports as closed (EBADF) is replaced; any other answer leaves
    // it alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int flags = fd == 2 ? O_WRONLY : O_RDONLY;
    // open takes the lowest free number, which is this one.
    const int got = ::open("/dev/null", flags);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool SameTerminal(int fd_a, int fd_b) {
  if (::isatty(fd_a) == 0 || ::isatty(fd_b) == 0) return false;
  struct stat a {};
  struct stat b {};
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  // One terminal means one device number, so two descriptors opened separately on the same
  // terminal still match.
  return a.st_rdev == b.st_rdev;
}

StandardStreams::StandardStreams(int out_fd, int err_fd)
    : out_fd_(out_fd),
      err_fd_(err_fd),
      out_terminal_(IsTerminal(out_fd)),
      one_terminal_(SameTerminal(out_fd, err_fd)) {}

// This form takes the descriptor as a terminal, so line tracking and the break before a note are
// always on.
StandardStreams::StandardStreams(int fd) : out_fd_(fd), err_fd_(fd), out_terminal_(true), one_terminal_(true) {}

int StandardStreams::Write(bool console, std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (console) {
    const int error = WriteAll(out_fd_, bytes);
    if (out_terminal_) {
      // A line end starts a new line; a carriage return goes back over the same one.
      for (const char c : bytes) {
        if (c == '\n') line_open_ = false;
        else if (c != '\r') line_open_ = true;
      }
    }
    return error;
  }
  if (one_terminal_ && line_open_) {
    WriteAll(err_fd_, "\n");
    line_open_ = false;
  }
  return WriteAll(err_fd_, bytes);
}

void StandardStreams::EndLine() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!line_open_) return;
  WriteAll(out_fd_, "\n");
  line_open_ = false;
}

}  // namespace tusk::platform
