#include "volume_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "machine/file_read.h"
#include "platform/os/posix_files.h"
#include "platform/os/output_file.h"
#include "volume/volume_directory.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

bool ReadRegularFile(const fs::path& path, uint64_t keep, std::vector<uint8_t>& bytes, uint64_t& file_size,
                     std::string& error) {
  // Opened without waiting, and looked at once open: what is read is what was checked.
  int why = 0;
  platform::PosixFiles files;
  const std::unique_ptr<machine::ReadableFile> file = files.OpenForReading(path.string(), why);
  if (file == nullptr) {
    if (why == ENOENT) {
      error = "cannot open " + path.string() + ": no such file";
    } else if (why == EISDIR || why == machine::kNotRegularFile) {
      error = path.string() + " is not a regular file";
    } else {
      error = "cannot open " + path.string() + ": " + machine::FileErrorText(why);
    }
    return false;
  }
  bool ok = file->Size(file_size);
  if (ok) {
    const uint64_t wanted = file_size < keep ? file_size : keep;
    bytes.assign(static_cast<size_t>(wanted), 0);
    const machine::ReadResult got = machine::FileRead(*file, bytes.data(), static_cast<uint32_t>(wanted));
    ok = got.ok && got.bytes == wanted;
    if (!ok) error = "cannot read " + path.string() + (got.ok ? std::string() : ": " + machine::FileErrorText(got.error));
  } else {
    error = "cannot read " + path.string() + ": " + std::strerror(errno);
  }
  file->Close();
  return ok;
}

std::string ExistsText(const fs::path& path) { return path.string() + " already exists (use --force to replace it)"; }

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
  // Beside it, named after it and this process, as every output of the programs is.
  std::string why;
  const std::string temp = platform::MakeTemporaryBeside(file, why);
  if (temp.empty()) {
    error = why;
    return false;
  }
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
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  if (!replace) {
    // Link instead of rename where the target must not exist, so a file that appeared
    // meanwhile is still not replaced.
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return true;
    }
    // Where the file system has no hard links, a rename after the check above serves.
    if ((errno == EPERM || errno == EOPNOTSUPP) && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    error = errno == EEXIST ? CheckOutput(path, false, links)
                            : "cannot write " + path.string() + ": " + std::strerror(errno);
    if (error.empty()) error = ExistsText(path);
    ::unlink(temp.c_str());
    return false;
  }
  // Looked at again at the last moment: what stands there now is what is replaced,
  // and only while a link still names the file the temporary one was made beside.
  error = CheckOutput(path, true, links);
  if (error.empty() && links == Links::Followed && platform::ResolveTarget(path.string()).file != file) {
    error = path.string() + " was changed to name another file while it was written; nothing is replaced";
  }
  if (error.empty() && ::rename(temp.c_str(), file.c_str()) == 0) return true;
  if (error.empty()) error = "cannot write " + path.string() + ": " + std::strerror(errno);
  ::unlink(temp.c_str());
  return false;
}

void RemoveLeftovers(const fs::path& folder) {
  std::string name = folder.string();
  if (!name.empty() && name.back() != '/') name += '/';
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

namespace {

// The folder as a path with a last name of its own ("art/" is "art", "." its real name).
fs::path FolderPath(const fs::path& dir) {
  fs::path path = fs::absolute(dir).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

}  // namespace

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
      return path.string() + " is " + platform::NeverReplacedKind(path.string()) + ", not a regular file; it is never replaced";
    }
    if (!replace) return ExistsText(path);
  }
  return {};
}

Staging::~Staging() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool Staging::Make(const fs::path& dir, std::string& error) {
  const fs::path folder = FolderPath(dir);
  std::string name = (folder.parent_path() / ("." + folder.filename().string().substr(0, 64) + ".tusk-XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) {
    error = "cannot make a folder beside " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  path_ = name;
  return true;
}

bool Staging::Write(const std::string& name, const std::vector<uint8_t>& bytes, const fs::path& dir,
                    std::string& error) {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  error = "cannot write " + (dir / name).string() + ": " + std::strerror(errno != 0 ? errno : EIO);
  return false;
}

bool Staging::PutInPlace(const fs::path& dir, const std::vector<std::string>& names, bool replace,
                         std::string& error) {
  const fs::path folder = FolderPath(dir);
  // A folder that is not there takes the whole staging folder in one rename.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec)) && ::rename(path_.c_str(), folder.c_str()) == 0) {
    path_.clear();
    return true;
  }
  for (const std::string& name : names) {
    const fs::path from = path_ / name;
    const fs::path to = folder / name;
    // A rename replaces a file or a link itself, never what a link names.
    int moved = replace ? ::rename(from.c_str(), to.c_str())
                        : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
      moved = ::link(from.c_str(), to.c_str());
      if (moved == 0) ::unlink(from.c_str());
    }
    if (moved != 0) {
      error = errno == EEXIST ? ExistsText(dir / name) : "cannot write " + (dir / name).string() + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool Staging::ReplaceTogether(const fs::path& dir, const std::vector<std::string>& names, std::string& error) {
  const fs::path folder = FolderPath(dir);
  std::error_code ec;
  for (const std::string& name : names) {
    const fs::file_status status = fs::symlink_status(folder / name, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      error = (dir / name).string() + " is " + platform::NeverReplacedKind((dir / name).string()) +
              ", not a regular file; it is never replaced";
      return false;
    }
  }
  // The files there now are kept here under names of their own until all are in place.
  const std::string kept_prefix = ".was-";
  std::vector<bool> had(names.size(), false);
  for (size_t i = 0; i < names.size(); ++i) {
    const fs::path there = folder / names[i];
    if (!fs::exists(fs::symlink_status(there, ec))) continue;
    if (::link(there.c_str(), (path_ / (kept_prefix + names[i])).c_str()) != 0) {
      error = "cannot keep " + (dir / names[i]).string() + " while it is replaced: " + std::strerror(errno);
      return false;
    }
    had[i] = true;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (::rename((path_ / names[i]).c_str(), (folder / names[i]).c_str()) == 0) continue;
    error = "cannot write " + (dir / names[i]).string() + ": " + std::strerror(errno);
    for (size_t k = 0; k < i; ++k) {
      const fs::path there = folder / names[k];
      if (had[k]) {
        ::rename((path_ / (kept_prefix + names[k])).c_str(), there.c_str());
      } else {
        ::unlink(there.c_str());
      }
    }
    return false;
  }
  return true;
}

}  // namespace tusk::tools
