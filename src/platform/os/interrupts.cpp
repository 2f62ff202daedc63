#include "platform/os/interrupts.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace tusk::platform {

namespace {
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_wake_fd{-1};

extern "C" void OnInterrupt(int) {
  const int saved_errno = errno;
  g_interrupted.store(true);
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    const ssize_t ignored = ::write(fd, &byte, 1);  // a full pipe wakes its reader as well
    (void)ignored;
  }
  errno = saved_errno;
}
}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked call returns so its loop can look
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

bool Interrupted() { return g_interrupted.load(); }

void WakeOnInterrupt(int fd) { g_wake_fd.store(fd); }

}  // namespace tusk::platform
