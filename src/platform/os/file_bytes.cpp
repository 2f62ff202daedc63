/*
 * Reads the start, or all, of a regular file into a byte vector through PosixFiles. Each failure
 * becomes a sentence naming the path. ReadSmallFile asks ReadFileStart for limit + 1 bytes, then
 * refuses any file whose whole size passes the limit.
 */
#include "platform/os/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "machine/file_read.h"
#include "platform/os/posix_files.h"

namespace tusk::platform {

bool ReadFileStart(const std::string& path, uint64_t keep, std::vector<uint8_t>& bytes, uint64_t& file_size,
                   std::string& error) {
  // Opened without waiting, and looked at once open: what is read is what was checked.
  int why = 0;
  PosixFiles files;
  const std::unique_ptr<machine::ReadableFile> file = files.OpenForReading(path, why);
  if (file == nullptr) {
    if (why == ENOENT) {
      error = "cannot open " + path + ": no such file";
    } else if (why == EISDIR || why == machine::kNotRegularFile) {
      error = path + " is not a regular file";
    } else {
      error = "cannot open " + path + ": " + machine::FileErrorText(why);
    }
    return false;
  }
  bool ok = file->Size(file_size);
  if (ok) {
    // With keep 4, a 10-byte file reads 4 bytes; with keep 100 it reads all 10.
    const uint64_t wanted = file_size < keep ? file_size : keep;
    bytes.assign(static_cast<size_t>(wanted), 0);
    const machine::ReadResult got = machine::FileRead(*file, bytes.data(), static_cast<uint32_t>(wanted));
    // A file that shrank after its size was taken reads short and fails here, with no errno text
    // added.
    ok = got.ok && got.bytes == wanted;
    if (!ok) error = "cannot read " + path + (got.ok ? std::string() : ": " + machine::FileErrorText(got.error));
  } else {
    error = "cannot read " + path + ": " + std::strerror(errno);
  }
  // The file is closed on both the success and the failure path once it has opened.
  file->Close();
  return ok;
}

bool ReadSmallFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error) {
  uint64_t size = 0;
  if (!ReadFileStart(path, limit + 1, bytes, size, error)) return false;
  // The decision rests on the file's whole size, not on the bytes kept.
  if (size > limit) {
    error = path + " is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " expected";
    return false;
  }
  return true;
}

}  // namespace tusk::platform
