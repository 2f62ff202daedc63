#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tusk::platform {

std::string ExistsMessage(const std::string& target) { return "'" + target + "' exists (--force replaces it)"; }

bool CheckTarget(const std::string& target, bool overwrite, std::string& error) {
  struct stat info {};
  if (!overwrite && ::stat(target.c_str(), &info) == 0) {
    error = ExistsMessage(target);
    return false;
  }
  return true;
}

std::string MakeTemporaryBeside(const std::string& target, std::string& error) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path =
        dir + "." + base + ".tusk-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) {
      error = "cannot write in '" + (dir.empty() ? std::string(".") : dir) + "': " + std::strerror(errno);
      return {};
    }
  }
  error = "cannot make a temporary file beside '" + target + "'";
  return {};
}

bool MoveIntoPlace(const std::string& temporary, const std::string& target, bool overwrite, std::string& error) {
  int moved = 0;
  if (overwrite) {
    moved = std::rename(temporary.c_str(), target.c_str());
  } else {
    moved = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without that flag: a hard link never replaces either.
      moved = ::link(temporary.c_str(), target.c_str());
      if (moved == 0) ::unlink(temporary.c_str());
    }
  }
  if (moved == 0) return true;
  const int why = errno;
  error = why == EEXIST ? ExistsMessage(target) : "cannot write '" + target + "': " + std::strerror(why);
  return false;
}

}  // namespace tusk::platform
