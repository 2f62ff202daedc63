#include "volume_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "volume/volume_directory.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

bool ReadRegularFile(const fs::path& path, uint64_t keep, std::vector<uint8_t>& bytes, uint64_t& file_size,
                     std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    error = "cannot open " + path.string() + ": no such file";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = path.string() + " is not a regular file";
    return false;
  }
  file_size = fs::file_size(path, ec);
  if (ec) {
    error = "cannot read " + path.string() + ": " + ec.message();
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  const uint64_t wanted = file_size < keep ? file_size : keep;
  bytes.assign(static_cast<size_t>(wanted), 0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(wanted));
  if (static_cast<uint64_t>(in.gcount()) != wanted) {
    error = "cannot read " + path.string();
    return false;
  }
  return true;
}

}  // namespace

bool ReadVolumeFile(const fs::path& path, std::vector<uint8_t>& bytes, uint64_t& file_size, std::string& error) {
  return ReadRegularFile(path, volume::kVolumeSize, bytes, file_size, error);
}

bool ReadSmallFile(const fs::path& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error) {
  uint64_t size = 0;
  if (!ReadRegularFile(path, limit + 1, bytes, size, error)) return false;
  if (size > limit) {
    error = path.string() + " is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
            " expected";
    return false;
  }
  return true;
}

bool WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes, bool replace, std::string& error) {
  std::error_code ec;
  if (!replace && fs::exists(fs::symlink_status(path, ec))) {
    error = path.string() + " already exists (use --force to replace it)";
    return false;
  }
  std::string temp = path.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a temporary file beside " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // mkstemp makes the file private; a volume is an ordinary data file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ok = ok && ::chmod(temp.c_str(), 0666 & ~mask) == 0;
  if (ok && !replace) {
    // Link instead of rename where the target must not exist, so a file that appeared
    // meanwhile is still not replaced.
    if (::link(temp.c_str(), path.c_str()) != 0) {
      // Where the file system has no hard links, a rename after the check above serves.
      if ((errno == EPERM || errno == EOPNOTSUPP) && ::rename(temp.c_str(), path.c_str()) == 0) return true;
      error = errno == EEXIST ? path.string() + " already exists (use --force to replace it)"
                              : "cannot write " + path.string() + ": " + std::strerror(errno);
      ::unlink(temp.c_str());
      return false;
    }
    ::unlink(temp.c_str());
    return true;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  error = "cannot write " + path.string() + ": " + std::strerror(errno);
  ::unlink(temp.c_str());
  return false;
}

}  // namespace tusk::tools
