#pragma once
// Where the default soundtrack is looked for, in this order:
//   1. the data directory: --data DIR, or the current directory;
//   2. the directory of the running program (a build tree keeps it there);
//   3. the installed data directory (share/tusk under the install prefix).
// The first regular file of that name wins.

#include <string>
#include <vector>

namespace tusk::music {

inline constexpr const char* kSoundtrackName = "tusk.xm";

// The candidate paths, in search order; `data_dir` empty means the current directory.
std::vector<std::string> SoundtrackSearchPaths(const std::string& data_dir);
// The first candidate that exists as a regular file, or "" when there is none.
std::string FindDefaultSoundtrack(const std::string& data_dir);

}  // namespace tusk::music
