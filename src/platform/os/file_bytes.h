#pragma once
// Whole files read into memory, with a bound on what is kept: only regular files (a
// named pipe or a device in a file's place is refused at once, never waited on), and
// errors said as the programs say them, naming the file.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::platform {

// Reads the first `keep` bytes of `path` (all of it when it is shorter) and gives the
// file's whole size. Fails on a missing or unreadable file, or one that is not a
// regular file: "cannot open PATH: no such file", "PATH is not a regular file".
bool ReadFileStart(const std::string& path, uint64_t keep, std::vector<uint8_t>& bytes, uint64_t& file_size,
                   std::string& error);

// Reads a whole small file (at most `limit` bytes; a larger one is refused).
bool ReadSmallFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace tusk::platform
