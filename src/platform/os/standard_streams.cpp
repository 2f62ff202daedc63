#include "platform/os/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tusk::platform {

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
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
  return a.st_rdev == b.st_rdev;
}

}  // namespace tusk::platform
