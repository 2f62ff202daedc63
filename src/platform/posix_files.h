#pragma once
// The operating system's files as the machine's file service.

#include <memory>
#include <string>

#include "machine/file_read.h"

namespace tusk::platform {

class PosixFiles final : public machine::FileService {
 public:
  // A missing file, a directory, a device, a pipe or one without read permission is
  // refused with the reason; a pipe with no writer is refused at once, not waited for.
  std::unique_ptr<machine::ReadableFile> OpenForReading(const std::string& path, int& error) override;
};

}  // namespace tusk::platform
