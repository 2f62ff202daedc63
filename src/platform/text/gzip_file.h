#pragma once
// Whole-file reads of data files that may be gzip-compressed (font and character-set
// files of the system's packages), through zlib.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::platform {

// Reads the file at `path` into `bytes`, inflating it when it is gzip data and taking
// it as it stands otherwise. Files above `max_bytes` (after inflating) are refused.
// False with a reason on failure.
bool ReadMaybeGzipFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                       size_t max_bytes = size_t{64} << 20);

}  // namespace tusk::platform
