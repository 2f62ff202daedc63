#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tusk::platform {

FileHandle OpenFileForReading(const char* path) {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {};
  }
  return {fd};
}

bool CloseFile(FileHandle& handle) {
  if (!handle.Valid()) return false;
  const int fd = handle.fd;
  handle.fd = -1;
  return ::close(fd) == 0;
}

bool SeekFile(FileHandle handle, uint32_t offset) {
  return handle.Valid() && ::lseek(handle.fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

ReadResult ReadService(FileHandle handle, uint8_t* destination, uint32_t count) {
  if (!handle.Valid()) return {0, false};
  // Keep reading until the request is met or the file ends, so that a short read
  // always means the end of the file.
  uint32_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(handle.fd, destination + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {done, false};
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return {done, true};
}

}  // namespace tusk::platform
