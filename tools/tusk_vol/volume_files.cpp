#include "volume_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/os/file_bytes.h"
#include "platform/os/output_file.h"
#include "volume/volume_directory.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

std::string ExistsText(const fs::path& path) { return path.string() + " already exists (use --force to replace it)"; }

}  // namespace

namespace {

// What a staging folder holds: the files to put in place, what stood in their places
// while they are replaced, and the plan, written before anything is moved.
constexpr char kNewFiles[] = "new";
constexpr char kKeptFiles[] = "was";
constexpr char kPlan[] = "plan";

// A file put in place, as the plan knows it: by its identity, so that taking it back
// never removes anything else that has come to stand under its name since.
struct Placed {
  std::string name;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
};

bool Identify(const fs::path& path, Placed& placed) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  placed.device = info.st_dev;
  placed.inode = info.st_ino;
  placed.size = info.st_size;
  placed.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}

bool SameIdentity(const Placed& a, const Placed& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified_ns == b.modified_ns;
}

// One line a file: "DEVICE INODE SIZE MODIFIED NAME" (names hold no white space: the
// manifest's words are its names).
bool WritePlan(const fs::path& staging, const std::vector<Placed>& files, std::string& error) {
  std::string text;
  for (const Placed& f : files) {
    text += std::to_string(f.device) + " " + std::to_string(f.inode) + " " + std::to_string(f.size) + " " +
            std::to_string(f.modified_ns) + " " + f.name + "\n";
  }
  const fs::path path = staging / kPlan;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  if (!ok) error = std::strerror(errno != 0 ? errno : EIO);
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  return ok;
}

std::vector<Placed> ReadPlan(const fs::path& staging) {
  std::vector<Placed> files;
  std::ifstream in(staging / kPlan);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Placed f;
    // A line cut short by a kill is no plan: only whole lines were ever acted on.
    if (in.eof() || !(words >> f.device >> f.inode >> f.size >> f.modified_ns >> f.name)) break;
    files.push_back(f);
  }
  return files;
}

// Takes back what the plan in `staging` put in place in `dir` and puts back what
// stood there: a file whose identity is the one put in place goes (or gives way to the
// file it replaced, kept in the staging folder); a name whose file was moved aside
// and not yet replaced gets it back. Anything else is left as it is. Gives how many
// names were put back as they were; `error` says which could not be.
int PutBack(const fs::path& staging, const fs::path& dir, std::string& error) {
  int undone = 0;
  for (const Placed& placed : ReadPlan(staging)) {
    const fs::path there = dir / placed.name;
    const fs::path kept = staging / kKeptFiles / placed.name;
    Placed now;
    const bool standing = Identify(there, now);
    const bool have_kept = platform::PathTaken(kept.string());
    int done = -1;  // -1: nothing to do
    if (standing && SameIdentity(now, placed)) {
      done = have_kept ? ::rename(kept.c_str(), there.c_str()) : ::unlink(there.c_str());
    } else if (!standing && have_kept) {
      done = ::rename(kept.c_str(), there.c_str());
    }
    if (done == 0) ++undone;
    if (done != 0 && done != -1 && error.empty()) {
      error = there.string() + " could not be put back as it was: " + std::strerror(errno);
    }
  }
  return undone;
}

}  // namespace

bool ReadVolumeFile(const fs::path& path, std::vector<uint8_t>& bytes, uint64_t& file_size, std::string& error) {
  return platform::ReadFileStart(path.string(), volume::kVolumeSize, bytes, file_size, error);
}

std::string CheckOutput(const fs::path& path, bool replace, Links links) {
  if (links == Links::Followed) {
    const platform::OutputTarget at = platform::ResolveTarget(path.string());
    if (at.error != 0) return "cannot write " + path.string() + ": " + std::strerror(at.error);
    if (!at.kind.empty()) {
      return path.string() + " is " + (at.through_link ? "a symbolic link to " + at.kind : at.kind) +
             ", not a regular file; it is never replaced";
    }
    return replace || !(at.exists || at.through_link) ? std::string() : ExistsText(path);
  }
  const std::string kind = platform::NeverReplacedKind(path.string());
  if (!kind.empty()) return path.string() + " is " + kind + ", not a regular file; it is never replaced";
  return replace || !platform::PathTaken(path.string()) ? std::string() : ExistsText(path);
}

bool WriteThroughTemporary(const fs::path& path, bool replace, const FileWriter& write, std::string& error,
                           Links links) {
  error = CheckOutput(path, replace, links);
  if (!error.empty()) return false;
  // The file written: the one a link names, when links are followed.
  const std::string file = links == Links::Followed ? platform::ResolveTarget(path.string()).file : path.string();
  // Beside it, named after it and this process, as every output of the programs is,
  // and held (locked) until it is in place or removed.
  std::string why;
  platform::TemporaryFile temporary;
  if (!temporary.MakeBeside(file, why)) {
    error = why;
    return false;
  }
  const std::string& temp = temporary.Path();
  bool ok = write(temp, why);
  if (!ok) error = "cannot write " + path.string() + ": " + why;
  if (ok) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::fsync(fd) != 0) {
      ok = false;
      error = "cannot write " + path.string() + ": " + std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
  }
  if (!ok) return false;
  if (!replace) {
    // Link instead of rename where the target must not exist, so a file that appeared
    // meanwhile is still not replaced.
    if (::link(temp.c_str(), path.c_str()) == 0) return true;  // the temporary name goes with the object
    // Where the file system has no hard links, a rename after the check above serves.
    if ((errno == EPERM || errno == EOPNOTSUPP) && ::rename(temp.c_str(), path.c_str()) == 0) {
      temporary.Remove();  // its name is gone: nothing is removed, the lock let go
      return true;
    }
    error = errno == EEXIST ? CheckOutput(path, false, links)
                            : "cannot write " + path.string() + ": " + std::strerror(errno);
    if (error.empty()) error = ExistsText(path);
    return false;
  }
  // Looked at again at the last moment: what stands there now is what is replaced,
  // and only while a link still names the file the temporary one was made beside.
  error = CheckOutput(path, true, links);
  if (error.empty() && links == Links::Followed && platform::ResolveTarget(path.string()).file != file) {
    error = path.string() + " was changed to name another file while it was written; nothing is replaced";
  }
  if (!error.empty()) return false;
  if (::rename(temp.c_str(), file.c_str()) == 0) {
    temporary.Remove();  // its name is gone: nothing is removed, the lock let go
    return true;
  }
  error = "cannot write " + path.string() + ": " + std::strerror(errno);
  return false;
}

void RemoveLeftovers(const fs::path& folder) {
  std::string name = folder.string();
  if (!name.empty() && name.back() != '/') name += '/';
  // Staging folders first: one left half way through putting its files in place has
  // them taken back, and what they replaced put back, before anything reads the folder.
  platform::TakeLeftoverStaging(name, [&](const std::string& staging) {
    long pid = 0;
    platform::IsStagingName(fs::path(staging).filename().string(), pid);
    std::string error;
    const int undone = PutBack(staging, folder, error);
    if (undone > 0) {
      std::fprintf(stderr,
                   "tusk-vol: put back %d file%s in %s as they were before process %ld, which ended before "
                   "it was done, began to replace them\n",
                   undone, undone == 1 ? "" : "s", folder.string().c_str(), pid);
    }
    if (!error.empty()) {
      // What could not be put back stays with its staging folder, to be seen to.
      std::fprintf(stderr, "tusk-vol: %s; it is kept in %s\n", error.c_str(), staging.c_str());
      return;
    }
    if (platform::RemoveTree(staging)) {
      std::fprintf(stderr, "tusk-vol: %s\n", platform::LeftoverRemovedNote(staging).c_str());
    }
  });
  for (const std::string& removed : platform::RemoveLeftoverTemporaries(name)) {
    std::fprintf(stderr, "tusk-vol: %s\n", platform::LeftoverRemovedNote(removed).c_str());
  }
}

bool WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes, bool replace, std::string& error,
                         Links links) {
  return WriteThroughTemporary(
      path, replace,
      [&bytes](const std::string& temporary, std::string& why) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
          why = std::strerror(errno);
          return false;
        }
        size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            return false;
          }
          done += static_cast<size_t>(n);
        }
        if (::close(fd) != 0) {
          why = std::strerror(errno);
          return false;
        }
        return true;
      },
      error, links);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ea;
  std::error_code eb;
  const fs::path ca = fs::weakly_canonical(a, ea);
  const fs::path cb = fs::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

std::string CheckFolderTarget(const fs::path& dir, const std::vector<std::string>& names, bool replace) {
  std::error_code ec;
  const fs::file_status folder = fs::status(dir, ec);
  if (!fs::exists(folder)) return {};
  if (!fs::is_directory(folder)) return dir.string() + " is not a directory";
  for (const std::string& name : names) {
    const fs::path path = dir / name;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status) && !fs::is_symlink(status)) continue;
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
      return path.string() + " is " + platform::NeverReplacedKind(path.string()) +
             ", not a regular file; it is never replaced";
    }
    if (!replace) return ExistsText(path);
  }
  return {};
}

Staging::~Staging() {
  folder_.Remove();
  // A folder made for files none of which was put in place goes too, when it is empty.
  if (!made_dir_.empty() && !placed_) ::rmdir(made_dir_.c_str());
}

bool Staging::Make(const fs::path& dir, const std::string& purpose, std::string& error) {
  if (::mkdir(dir.c_str(), 0777) == 0) {
    made_dir_ = dir;
  } else if (errno != EEXIST) {
    error = "cannot make the folder " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  std::string in = dir.string();
  if (!in.empty() && in.back() != '/') in += '/';
  std::string why;
  if (!folder_.Make(in, purpose, why)) {
    error = "cannot write in " + dir.string() + ": " + why;
    return false;
  }
  files_ = fs::path(folder_.Path()) / kNewFiles;
  if (::mkdir(files_.c_str(), 0700) != 0) {
    error = "cannot write in " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool Staging::Write(const std::string& name, const std::vector<uint8_t>& bytes, const fs::path& dir,
                    std::string& error) {
  errno = 0;
  std::ofstream out(files_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  error = "cannot write " + (dir / name).string() + ": " + std::strerror(errno != 0 ? errno : EIO);
  return false;
}

bool Staging::PutInPlace(const fs::path& dir, const std::vector<std::string>& names, bool replace, bool replace_links,
                         std::string& error, const std::function<bool(std::string& error)>& last) {
  const fs::path staging = folder_.Path();
  // The plan first: every file by its identity, before anything is moved.
  std::vector<Placed> plan;
  for (const std::string& name : names) {
    Placed placed;
    placed.name = name;
    if (!Identify(files_ / name, placed)) {
      error = "cannot write " + (dir / name).string() + ": " + std::strerror(errno);
      return false;
    }
    plan.push_back(placed);
  }
  std::string why;
  if (::mkdir((staging / kKeptFiles).c_str(), 0700) != 0 || !WritePlan(staging, plan, why)) {
    error = "cannot write in " + dir.string() + ": " + (why.empty() ? std::strerror(errno) : why);
    return false;
  }
  // Each name in turn: what stands there kept aside (a second name for it, or moved
  // where a file system has no second names), then the new file moved in.
  auto refuse = [&](const std::string& reason) {
    std::string put_back;
    PutBack(staging, dir, put_back);
    if (put_back.empty()) {
      error = reason + "; " + dir.string() + " is as it was";
    } else {
      // What could not be put back stays in the staging folder, never removed with it:
      // the next run tries again.
      error = reason + "; and " + put_back + " (what was there is kept in " + (staging / kKeptFiles).string() + ")";
      folder_.Keep();
      placed_ = true;
    }
    return false;
  };
  for (const std::string& name : names) {
    const fs::path there = dir / name;
    const fs::path kept = staging / kKeptFiles / name;
    struct stat info {};
    if (::lstat(there.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode) && !(replace_links && S_ISLNK(info.st_mode))) {
        return refuse(there.string() + " is " + platform::NeverReplacedKind(there.string()) +
                      ", not a regular file; it is never replaced");
      }
      if (!replace) return refuse(ExistsText(there));
      if (::link(there.c_str(), kept.c_str()) != 0 && ::rename(there.c_str(), kept.c_str()) != 0) {
        return refuse("cannot replace " + there.string() + ": " + std::strerror(errno));
      }
    }
    const fs::path from = files_ / name;
    int moved = replace ? ::rename(from.c_str(), there.c_str())
                        : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, there.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
      moved = ::link(from.c_str(), there.c_str());  // never replaces either
    }
    if (moved != 0) {
      const int failed = errno;
      if (failed == EEXIST) return refuse(ExistsText(there));
      return refuse("cannot " +
                    std::string(platform::PathTaken(there.string()) || platform::PathTaken(kept.string()) ? "replace "
                                                                                                          : "write ") +
                    there.string() + ": " + std::strerror(failed));
    }
  }
  if (last) {
    std::string last_failed;
    if (!last(last_failed)) return refuse(last_failed);
  }
  // All in place: the plan goes first, so that nothing is ever taken back after this.
  ::unlink((staging / kPlan).c_str());
  placed_ = true;
  return true;
}

}  // namespace tusk::tools
