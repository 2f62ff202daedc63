#include "platform/os/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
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
constexpr char kStagingEnd[] = ".stage";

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

// Takes a lock of `type` (F_WRLCK or F_RDLCK) on the whole file open as `fd`, without
// waiting: an open file description lock, which stays with this opening of the file
// (a library that opens the file again and closes it does not let it go) and which
// NFS carries to the server; flock() on a kernel without them. False with errno set:
// EAGAIN (or EACCES, EWOULDBLOCK) when another holds a lock that stands in the way.
bool LockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EINVAL) return false;
  return ::flock(fd, (type == F_WRLCK ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

bool LockTaken(int why) { return why == EAGAIN || why == EACCES || why == EWOULDBLOCK; }

// True when the open file `fd` is the one now named `name` in `dir_fd`.
bool StillNamed(int fd, int dir_fd, const char* name) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A name made by the programs: "." NAME ".tusk-" PID "-" N END, read from its end
// (NAME may hold anything).
bool IsMadeName(const std::string& name, const char* end, long& pid) {
  const size_t end_size = std::strlen(end);
  if (name.size() < end_size || name.compare(name.size() - end_size, end_size, end) != 0) return false;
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

// Makes a new temporary file "." BASE ".tusk-PID-N.part" in `dir`, N from `first` on,
// and locks it; its descriptor, path and N, or -1 with the reason in `error`.
int MakeLockedFile(const std::string& dir, const std::string& base, int first, std::string& path, int& attempt,
                   std::string& error) {
  for (attempt = first; attempt < kTemporaryAttempts; ++attempt) {
    path =
        dir + "." + base + kTemporaryTag + std::to_string(::getpid()) + "-" + std::to_string(attempt) + kTemporaryEnd;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = "cannot write in '" + (dir.empty() ? std::string(".") : dir) + "': " + std::strerror(errno);
      return -1;
    }
    // Held from now on. Another run may have opened it in the moment before, found it
    // free and be taking it away: then it is left to that run and another name taken.
    // A file system without locks keeps the file unlocked (and no run can take it).
    if (!LockWholeFile(fd, F_WRLCK) && LockTaken(errno)) {
      ::close(fd);
      continue;
    }
    if (!StillNamed(fd, AT_FDCWD, path.c_str())) {
      ::close(fd);
      continue;
    }
    return fd;
  }
  error = "cannot make a temporary file in '" + (dir.empty() ? std::string(".") : dir) + "'";
  return -1;
}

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

TemporaryFile::~TemporaryFile() { Remove(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), fd_(std::exchange(other.fd_, -1)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, std::string());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool TemporaryFile::MakeIn(const std::string& folder, const std::string& name, std::string& error) {
  Remove();
  int attempt = 0;
  const int fd = MakeLockedFile(folder, name.substr(0, kKeptNameBytes), 0, path_, attempt, error);
  if (fd < 0) {
    path_.clear();
    return false;
  }
  fd_ = fd;
  return true;
}

bool TemporaryFile::MakeBeside(const std::string& target, std::string& error) {
  const OutputTarget at = ResolveTarget(target);
  const std::string file = at.error == 0 ? at.file : target;
  if (MakeIn(DirOf(file), NameOf(file), error)) return true;
  if (error.rfind("cannot make a temporary file", 0) == 0)
    error = "cannot make a temporary file beside '" + target + "'";
  return false;
}

bool TemporaryFile::MoveIntoPlace(const std::string& target, bool overwrite, std::string& error) {
  if (path_.empty()) {
    error = "cannot write '" + target + "': its temporary file is gone";
    return false;
  }
  if (!platform::MoveIntoPlace(path_, target, overwrite, error)) return false;
  path_.clear();
  Close();
  return true;
}

void TemporaryFile::Remove() {
  // Only while the name is still this file's: never another's made since under it.
  if (!path_.empty() && fd_ >= 0 && StillNamed(fd_, AT_FDCWD, path_.c_str())) ::unlink(path_.c_str());
  path_.clear();
  Close();
}

void TemporaryFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TemporaryHeld(int fd) { return !LockWholeFile(fd, F_RDLCK); }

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

bool IsTemporaryName(const std::string& name, long& pid) { return IsMadeName(name, kTemporaryEnd, pid); }

bool IsStagingName(const std::string& name, long& pid) { return IsMadeName(name, kStagingEnd, pid); }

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
    // Only a plain file this user made (another user's is theirs) whose lock can be
    // taken: a live run holds its file's lock, wherever it runs, this one too.
    const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    // Held while it is removed, and removed only while the name is still this file's.
    if (plain && !TemporaryHeld(fd) && StillNamed(fd, dir_fd, name.c_str()) &&
        ::unlinkat(dir_fd, name.c_str(), 0) == 0) {
      removed.push_back(folder + name);
    }
    ::close(fd);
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
  if (!IsTemporaryName(NameOf(path), pid)) IsStagingName(NameOf(path), pid);
  return "removed '" + path + "', left by process " + std::to_string(pid) + ", which ended before it was done";
}

bool RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // a link is removed, never followed
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0;
}

StagingFolder::~StagingFolder() { Remove(); }

bool StagingFolder::Make(const std::string& folder, const std::string& name, std::string& error) {
  Remove();
  const std::string base = name.substr(0, kKeptNameBytes);
  for (int first = 0; first < kTemporaryAttempts;) {
    // The lock file first: the folder is never there without it while it is in use.
    std::string lock_path;
    int attempt = 0;
    const int fd = MakeLockedFile(folder, base, first, lock_path, attempt, error);
    if (fd < 0) return false;
    const std::string path = lock_path.substr(0, lock_path.size() - (sizeof kTemporaryEnd - 1)) + kStagingEnd;
    if (::mkdir(path.c_str(), 0700) == 0) {
      // Held by the lock file's object from now on.
      TemporaryFile lock;
      lock.path_ = lock_path;
      lock.fd_ = fd;
      lock_ = std::move(lock);
      path_ = path;
      return true;
    }
    const int why = errno;
    if (StillNamed(fd, AT_FDCWD, lock_path.c_str())) ::unlink(lock_path.c_str());
    ::close(fd);
    if (why != EEXIST) {
      error = "cannot make a folder in '" + (folder.empty() ? std::string(".") : folder) + "': " + std::strerror(why);
      return false;
    }
    first = attempt + 1;  // a folder of that name left by an ended run: the next name
  }
  error = "cannot make a folder in '" + (folder.empty() ? std::string(".") : folder) + "'";
  return false;
}

void StagingFolder::Remove() {
  // The folder before its lock file: never a folder in use without it.
  if (!path_.empty()) RemoveTree(path_);
  path_.clear();
  lock_.Remove();
}

void StagingFolder::Keep() {
  path_.clear();
  lock_.Remove();
}

void TakeLeftoverStaging(const std::string& folder, const std::function<void(const std::string& path)>& take) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    long pid = 0;
    if (IsStagingName(entry->d_name, pid)) names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  const int dir_fd = ::dirfd(listing);
  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    const std::string lock_name = name.substr(0, name.size() - (sizeof kStagingEnd - 1)) + kTemporaryEnd;
    const int fd = ::openat(dir_fd, lock_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      // Made before the folder and removed after it: without it, its run has ended.
      if (errno == ENOENT) take(folder + name);
      continue;
    }
    struct stat lock_info {};
    const bool plain = ::fstat(fd, &lock_info) == 0 && S_ISREG(lock_info.st_mode);
    if (plain && !TemporaryHeld(fd)) {
      take(folder + name);
      struct stat left {};
      // Its lock file goes with it, and stays while the folder could not be taken away.
      if (::fstatat(dir_fd, name.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 &&
          StillNamed(fd, dir_fd, lock_name.c_str())) {
        ::unlinkat(dir_fd, lock_name.c_str(), 0);
      }
    }
    ::close(fd);
  }
  ::closedir(listing);
}

}  // namespace tusk::platform
