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

#include "platform/os/output_file.h"

namespace tusk::tools {

// Reads the first bytes of `path`, up to a volume's size, and the file's whole size.
// Fails on a missing or unreadable file, or one that is not a regular file.
bool ReadVolumeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, uint64_t& file_size,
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
bool WriteThroughTemporary(const std::filesystem::path& path, bool replace, const FileWriter& write, std::string& error,
                           Links links = Links::Refused);

// The same, for bytes in hand.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, bool replace,
                         std::string& error, Links links = Links::Refused);

// Takes away what runs killed before they were done left in `folder`: their staging
// folders (first putting back, as they were, the files one had begun to replace) and
// their temporary files (see platform/output_file.h), saying so on standard error, a
// line each. Only what no live run holds is touched, wherever that run is.
void RemoveLeftovers(const std::filesystem::path& folder);

// True when `a` and `b` name the same file: the same file where both exist (through
// links too), else the same place.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether folder `dir` can take files of these `names`: it is not there yet, or it is a
// folder where each name is free, or (with `replace`) a regular file or a symbolic link,
// which is replaced, never followed. Anything else there is never replaced. Empty, or
// why not.
std::string CheckFolderTarget(const std::filesystem::path& dir, const std::vector<std::string>& names, bool replace);

// Files written in a folder of their own inside the folder they go to, put in place
// there only once every one is complete, and all together or not at all. Staging
// inside the target folder keeps every rename on its file system, whatever is mounted
// where, and needs nothing of the folder above it. The staging folder is held by this
// run (see platform::StagingFolder) and goes with the object; so does the target
// folder itself when Make made it and nothing was put in place.
class Staging {
 public:
  Staging() = default;
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Makes the staging folder in `dir` (and `dir`, when it is not there yet), named
  // after `purpose` ("extract", "import").
  bool Make(const std::filesystem::path& dir, const std::string& purpose, std::string& error);
  // Where the files are written.
  const std::filesystem::path& Path() const { return files_; }
  // Writes `name` in the staging folder (errors name it as `dir`/`name`).
  bool Write(const std::string& name, const std::vector<uint8_t>& bytes, const std::filesystem::path& dir,
             std::string& error);
  // Puts the files `names` written here in place in `dir`, all or none. What stands
  // in a name's place is replaced only with `replace`, and only when it is a regular
  // file (or, with `replace_links`, a symbolic link: the link itself, never what it
  // names). Should any one fail, every file put in place before it is taken back and
  // the files that were there put back as they were, and `error` names the file and
  // why. The plan is written down first, so that a run killed half way through is
  // undone by the next one (RemoveLeftovers). `last`, when given, is one more step
  // taken once every file is in place (writing a file elsewhere, say): should it fail
  // (false, with the reason), the files are taken back as for any other failure.
  bool PutInPlace(const std::filesystem::path& dir, const std::vector<std::string>& names, bool replace,
                  bool replace_links, std::string& error, const std::function<bool(std::string& error)>& last = {});

 private:
  platform::StagingFolder folder_;
  std::filesystem::path files_;
  std::filesystem::path made_dir_;  // `dir`, when Make made it
  bool placed_ = false;
};

}  // namespace tusk::tools
