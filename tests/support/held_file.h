#pragma once
// A file held as a writer of the programs holds its temporary file: by a lock on an
// opening of its own, as a run in another PID namespace (a container) or on another
// host sharing the folder holds one, whatever process number the file's name gives.
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tusk::testing {

class HeldFile {
 public:
  // Holds `path` (an existing file) until destroyed; Held() says whether the lock was taken.
  explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace tusk::testing
