#pragma once
// A file descriptor as a place for bytes: standard output and error, pipes, terminals.

#include <string_view>

#include "machine/console.h"

namespace tusk::platform {

// Writes all of `bytes` to `fd`, waiting while a non-blocking descriptor is full.
// Returns 0, or the errno of the failure.
int WriteAll(int fd, std::string_view bytes);

class FdSink final : public machine::ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  // A descriptor below 0 takes everything and keeps nothing.
  int Write(std::string_view bytes) override { return fd_ < 0 ? 0 : WriteAll(fd_, bytes); }
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace tusk::platform
