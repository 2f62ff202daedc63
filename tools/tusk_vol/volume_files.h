#pragma once
// Files as tusk-vol reads and writes them: volumes read with a bound on what is kept
// in memory, and outputs written whole through a temporary file and a rename.
//
// Only regular files are read (a named pipe or a device in a file's place is refused
// at once, never waited on), and only a regular file is ever replaced: a directory, a
// device, a pipe or a symbolic link where an output goes stays as it is, --force or not
// (build alone writes through a link to a regular file, with --force).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tusk::tools {

// Reads the first bytes of `path`, up to a volume's size, and the file's whole size.
// Fails on a missing or unreadable file, or one that is not a regular file.
bool ReadVolumeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, uint64_t& file_size,
                    std::string& error);

// Reads a whole small file (at most `limit` bytes).
bool ReadSmallFile(const std::filesystem::path& path, uint64_t limit, std::vector<uint8_t>& bytes,
                   std::string& error);

// What an output does with a symbolic link in its place: refuses it (never written
// through), or, with `replace`, writes the regular file the link names and keeps the
// link (a link naming nothing yet: that file is made).
enum class Links : uint8_t { Refused, Followed };

// Empty when `path` may be written: nothing is there, or a regular file and `replace`
// is set. Otherwise why not, as tusk-vol says it.
std::string CheckOutput(const std::filesystem::path& path, bool replace, Links links = Links::Refused);

// Fills a temporary file, named by `temporary` (already created, empty): false with
// the reason in `error` when it cannot.
using FileWriter = std::function<bool(const std::string& temporary, std::string& error)>;

// Writes `path` through a temporary file beside it, filled by `write`, then moves it
// into place, so that `path` is either untouched or complete. An existing `path` is
// replaced only with `replace`, and only when it is a regular file.
bool WriteThroughTemporary(const std::filesystem::path& path, bool replace, const FileWriter& write,
                           std::string& error, Links links = Links::Refused);

// The same, for bytes in hand.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, bool replace,
                         std::string& error, Links links = Links::Refused);

// Takes away the temporary files that runs killed before they were done left in
// `folder` (see platform/output_file.h), saying so on standard error, a line each.
void RemoveLeftovers(const std::filesystem::path& folder);

// True when `a` and `b` name the same file: the same file where both exist (through
// links too), else the same place.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether folder `dir` can take files of these `names`: it is not there yet, or it is a
// folder where each name is free, or (with `replace`) a regular file or a symbolic link,
// which is replaced, never followed. Anything else there is never replaced. Empty, or
// why not.
std::string CheckFolderTarget(const std::filesystem::path& dir, const std::vector<std::string>& names, bool replace);

// A new folder beside a target folder, where files are written until every one is
// complete; then they are put in place together, so that a failure on the way leaves
// the target as it was. What is left of it goes with the object.
class Staging {
 public:
  Staging() = default;
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Makes the folder beside `dir`.
  bool Make(const std::filesystem::path& dir, std::string& error);
  const std::filesystem::path& Path() const { return path_; }
  // Writes `name` in the staging folder (errors name it as `dir`/`name`).
  bool Write(const std::string& name, const std::vector<uint8_t>& bytes, const std::filesystem::path& dir,
             std::string& error);
  // Puts the files `names` in place in `dir`: the whole folder at once when `dir` is
  // not there, else each file by a rename (replacing a file or a link only with
  // `replace`, and never following a link).
  bool PutInPlace(const std::filesystem::path& dir, const std::vector<std::string>& names, bool replace,
                  std::string& error);
  // Replaces the files `names` of the existing folder `dir` with those written here,
  // all or none: each must be a regular file there (or missing); should one rename
  // fail, those made before it are undone, the files that were there put back.
  bool ReplaceTogether(const std::filesystem::path& dir, const std::vector<std::string>& names, std::string& error);

 private:
  std::filesystem::path path_;
};

}  // namespace tusk::tools
