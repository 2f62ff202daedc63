#include "platform/os/fd_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tusk::platform {

int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone else's non-blocking pipe: wait until it takes more, as a blocking one would.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return n < 0 ? errno : EIO;
  }
  return 0;
}

}  // namespace tusk::platform
