#pragma once
// Where the show's data files (the volume tusk.vol, the soundtrack tusk.xm) are looked
// for, in this order:
//   1. the data folder: --data DIR, or the current folder (as the show always has);
//   2. the folder of the running program (a build tree keeps them there);
//   3. the installed data folder, found from the program's own place
//      (PROGRAM_DIR/../share/tusk), so that a relocated or unpacked install works;
//   4. the data folder the program was built to be installed with.
// The first place where something of that name stands wins.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::platform {

inline constexpr const char* kSoundtrackName = "tusk.xm";

// The candidate paths of `name`, in search order; `data_dir` empty means the current
// folder (the candidate is then `name` itself, relative).
std::vector<std::string> DataSearchPaths(const std::string& data_dir, const std::string& name);
// What counts as found: anything at all standing there (whose opening then says what
// is wrong with it), or only a regular file (others are passed over).
enum class Found : uint8_t { Anything, RegularFile };
// The first candidate where such a thing stands, or "" when there is none.
std::string FindDataFile(const std::string& data_dir, const std::string& name, Found found);
// The running program's own file, as a path; "" when it cannot be found.
std::string ProgramPath();
// The folders searched, the data folder first, as words for a note: "the current
// folder, /a/b, /a/share/tusk and /usr/local/share/tusk" (`data_dir` empty: the
// current folder; else that folder first).
std::string SearchedPlaces(const std::string& data_dir = "");

}  // namespace tusk::platform
