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

}  // namespace tusk::tools
