#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tusk::platform {

FileHandle OpenFileForReading(const char* path, int* error) {
  int failure = 0;
  // Non-blocking, so that a named pipe in the file's place cannot hold the opening
  // until a writer comes; it is refused below like any file that is not regular.
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failure = errno;
  } else {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      failure = errno;
    } else if (S_ISDIR(info.st_mode)) {
      failure = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
      failure = kNotRegularFile;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      failure = errno;
    }
    if (failure != 0) ::close(fd);
  }
  if (error != nullptr) *error = failure;
  if (failure != 0) return {};
  return {fd};
}

std::string FileErrorText(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

bool FileSize(FileHandle handle, uint64_t& bytes) {
  struct stat info {};
  if (!handle.Valid() || ::fstat(handle.fd, &info) != 0) return false;
  bytes = static_cast<uint64_t>(info.st_size);
  return true;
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
  if (!handle.Valid()) return {0, false, EBADF};
  // Keep reading until the request is met or the file ends, so that a short read
  // always means the end of the file.
  uint32_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(handle.fd, destination + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {done, false, errno};
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return {done, true};
}

}  // namespace tusk::platform
