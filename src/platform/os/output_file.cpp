#include "platform/os/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace tusk::platform {

namespace {

// As many links in a row as the system itself follows before it gives up (ELOOP).
constexpr int kMostLinks = 40;
// How much of the target's name a temporary name keeps: enough to tell whose it is;
// all of a long one would pass the file system's limit on a name that the target
// itself keeps to.
constexpr size_t kKeptNameBytes = 64;
// Temporary names made for one target by one process: ".NAME.tusk-PID-N.part", N below this.
constexpr int kTemporaryAttempts = 1000;
constexpr char kTemporaryTag[] = ".tusk-";
constexpr char kTemporaryEnd[] = ".part";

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

// The directory part of `path`, with its slash: "" when it has none.
std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RefusalFor(const std::string& target, const OutputTarget& at, bool overwrite) {
  if (at.error != 0) return "cannot write '" + target + "': " + std::strerror(at.error);
  if (!at.kind.empty()) {
    return "'" + target + "' is " + (at.through_link ? "a symbolic link to " + at.kind : at.kind) +
           ", not a regular file; it is never replaced";
  }
  if (!overwrite && (at.through_link || at.exists)) return ExistsMessage(target);
  return {};
}

// A decimal number as MakeTemporaryBeside writes one: digits, no leading zero, at most `most`.
bool ReadNumber(const std::string& text, long most, long& value) {
  if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1)) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= most;
}

// A process that cannot be signalled for want of permission is running all the same.
bool ProcessRunning(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

}  // namespace

std::string ExistsMessage(const std::string& target) { return "'" + target + "' exists (--force replaces it)"; }

OutputTarget ResolveTarget(const std::string& target) {
  OutputTarget at;
  at.file = target;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    // Nothing there (or nothing that can be looked at): whatever writes there says why it cannot.
    if (!Inspect(at.file, info)) return at;
    if (!S_ISLNK(info.st_mode)) {
      at.exists = true;
      if (!S_ISREG(info.st_mode)) at.kind = KindOf(info.st_mode);
      return at;
    }
    if (hops == kMostLinks) {
      at.error = ELOOP;
      return at;
    }
    at.through_link = true;
    std::string text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(at.file.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<size_t>(length) >= text.size()) {
      at.error = length < 0 ? errno : ENAMETOOLONG;  // a link that changed as it was read
      return at;
    }
    text.resize(static_cast<size_t>(length));
    // A relative link names a path from the folder it stands in.
    at.file = text[0] == '/' ? text : DirOf(at.file) + text;
  }
}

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
  return RefusalFor(target, ResolveTarget(target), overwrite);
}

std::string OutputFolder(const std::string& target) {
  const OutputTarget at = ResolveTarget(target);
  return DirOf(at.error == 0 ? at.file : target);
}

std::string MakeTemporaryBeside(const std::string& target, std::string& error) {
  const OutputTarget at = ResolveTarget(target);
  const std::string file = at.error == 0 ? at.file : target;
  const std::string dir = DirOf(file);
  const std::string base = NameOf(file).substr(0, kKeptNameBytes);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string path = dir + "." + base + kTemporaryTag + std::to_string(::getpid()) + "-" +
                             std::to_string(attempt) + kTemporaryEnd;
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
    // Looked at again at the last moment: what stands there now is what is replaced,
    // and only when it is still the file the temporary one was made beside.
    const OutputTarget at = ResolveTarget(target);
    error = RefusalFor(target, at, true);
    if (!error.empty()) return false;
    if (DirOf(at.file) != DirOf(temporary)) {
      error = "'" + target + "' was changed to name another folder while it was written; nothing is replaced";
      return false;
    }
    moved = std::rename(temporary.c_str(), at.file.c_str());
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

bool IsTemporaryName(const std::string& name, long& pid) {
  // "." NAME ".tusk-" PID "-" N ".part", read from its end: NAME may hold anything.
  const size_t end_size = sizeof kTemporaryEnd - 1;
  if (name.size() < end_size || name.compare(name.size() - end_size, end_size, kTemporaryEnd) != 0) return false;
  const std::string rest = name.substr(0, name.size() - end_size);
  const size_t dash = rest.rfind('-');
  long attempt = 0;
  if (dash == std::string::npos || !ReadNumber(rest.substr(dash + 1), kTemporaryAttempts - 1, attempt)) return false;
  const size_t tag_size = sizeof kTemporaryTag - 1;
  const size_t tag = rest.rfind(kTemporaryTag, dash);
  if (tag == std::string::npos || tag + tag_size > dash) return false;
  if (!ReadNumber(rest.substr(tag + tag_size, dash - tag - tag_size), 0x7FFFFFFF, pid) || pid < 1) return false;
  // The leading dot and at most as much of the target's name as is ever kept.
  return tag >= 1 && name[0] == '.' && tag - 1 <= kKeptNameBytes;
}

std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder) {
  std::vector<std::string> removed;
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return removed;  // nothing there yet: nothing left behind either
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    long pid = 0;
    if (IsTemporaryName(entry->d_name, pid)) names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  const int dir_fd = ::dirfd(listing);
  for (const std::string& name : names) {
    long pid = 0;
    IsTemporaryName(name, pid);
    struct stat info {};
    if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only a plain file this user made, whose maker has ended: a running process
    // (this one too) is still writing its file, and another user's file is theirs.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || ProcessRunning(pid)) continue;
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) removed.push_back(folder + name);
  }
  ::closedir(listing);
  return removed;
}

std::vector<std::string> RemoveLeftoverTemporaries(const std::vector<std::string>& folders) {
  std::vector<std::string> removed;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const std::string& folder : folders) {
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) continue;
    if (!seen.insert({info.st_dev, info.st_ino}).second) continue;
    const std::vector<std::string> here = RemoveLeftoverTemporaries(folder);
    removed.insert(removed.end(), here.begin(), here.end());
  }
  return removed;
}

std::string LeftoverRemovedNote(const std::string& path) {
  long pid = 0;
  IsTemporaryName(NameOf(path), pid);
  return "removed '" + path + "', left by process " + std::to_string(pid) + ", which ended before it was done";
}

}  // namespace tusk::platform
