#include "platform/os/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tusk::platform {

namespace {

class PosixFile final : public machine::ReadableFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { Close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool Size(uint64_t& bytes) override {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return false;
    bytes = static_cast<uint64_t>(info.st_size);
    return true;
  }

  bool Seek(uint32_t offset) override {
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }

  machine::ReadResult Read(uint8_t* destination, uint32_t count) override {
    if (fd_ < 0) return {0, false, EBADF};
    // Keep reading until the request is met or the file ends, so that a short read
    // always means the end of the file.
    uint32_t done = 0;
    while (done < count) {
      const ssize_t got = ::read(fd_, destination + done, count - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        return {done, false, errno};
      }
      if (got == 0) break;
      done += static_cast<uint32_t>(got);
    }
    return {done, true};
  }

  bool Close() override {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

int OpenRegularFile(const std::string& path, int& error) {
  error = 0;
  // Non-blocking, so that a named pipe in the file's place cannot hold the opening
  // until a writer comes; it is refused below like any file that is not regular.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = machine::kNotRegularFile;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<machine::ReadableFile> PosixFiles::OpenForReading(const std::string& path, int& error) {
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

}  // namespace tusk::platform
