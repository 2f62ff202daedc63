#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tusk::platform {

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

// What stands at `path` (not followed when it is a link); false when nothing does.
bool Inspect(const std::string& path, struct stat& info) { return ::lstat(path.c_str(), &info) == 0; }

std::string NeverReplacedMessage(const std::string& target, mode_t mode) {
  return "'" + target + "' is " + KindOf(mode) + ", not a regular file; it is never replaced";
}

}  // namespace

std::string ExistsMessage(const std::string& target) { return "'" + target + "' exists (--force replaces it)"; }

bool PathTaken(const std::string& path) {
  struct stat info {};
  return Inspect(path, info);
}

std::string NeverReplacedKind(const std::string& path) {
  struct stat info {};
  if (!Inspect(path, info) || S_ISREG(info.st_mode)) return {};
  return KindOf(info.st_mode);
}

std::string CheckTarget(const std::string& target, bool overwrite) {
  struct stat info {};
  if (!Inspect(target, info)) return {};
  if (!S_ISREG(info.st_mode)) return NeverReplacedMessage(target, info.st_mode);
  return overwrite ? std::string() : ExistsMessage(target);
}

std::string MakeTemporaryBeside(const std::string& target, std::string& error) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // Enough of the name to tell whose it is; all of a long one would pass the file
  // system's limit on a name that the target itself keeps to.
  const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 64);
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
    // Looked at again at the last moment: what stands there now is what is replaced.
    error = CheckTarget(target, true);
    if (!error.empty()) return false;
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
  if (why == EEXIST || why == EISDIR || why == ENOTEMPTY) {
    error = CheckTarget(target, overwrite);
    if (!error.empty()) return false;
  }
  error = "cannot write '" + target + "': " + std::strerror(why);
  return false;
}

}  // namespace tusk::platform
