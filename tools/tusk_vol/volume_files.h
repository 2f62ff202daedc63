#pragma once
// Files as tusk-vol reads and writes them: volumes read with a bound on what is kept
// in memory, and outputs written whole through a temporary file and a rename.

#include <cstdint>
#include <filesystem>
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

// Writes `bytes` to a temporary file beside `path`, then renames it to `path`, so that
// `path` is either untouched or complete. An existing `path` is replaced only with
// `replace`.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, bool replace,
                         std::string& error);

}  // namespace tusk::tools
