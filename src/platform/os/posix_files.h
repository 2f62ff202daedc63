#pragma once
// The operating system's files as the machine's file service.

#include <memory>
#include <string>

#include "machine/file_read.h"

namespace tusk::platform {

// Opens an existing regular file for reading and gives its descriptor, or -1 with the
// reason in `error` (an errno value or machine::kNotRegularFile). Never waits: a named
// pipe with no writer is refused at once.
int OpenRegularFile(const std::string& path, int& error);

class PosixFiles final : public machine::FileService {
 public:
  // A missing file, a directory, a device, a pipe or one without read permission is
  // refused with the reason; a pipe with no writer is refused at once, not waited for.
  std::unique_ptr<machine::ReadableFile> OpenForReading(const std::string& path, int& error) override;
};

}  // namespace tusk::platform
