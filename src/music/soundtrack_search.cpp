/*
 * Builds the ordered list of places where kSoundtrackName may stand: the data directory, the
 * running program's directory, then the built-in install directory. It returns the first place
 * that is a regular file. Each check passes an error_code, so a path that cannot be examined
 * counts as absent and nothing throws.
 */
#include "music/soundtrack_search.h"

#include <filesystem>
#include <system_error>

#ifndef TUSK_INSTALL_DATADIR
#define TUSK_INSTALL_DATADIR "/usr/local/share/tusk"
#endif

namespace tusk::music {

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  // An empty directory leaves the bare name, relative to the current directory; a trailing slash
  // is not doubled.
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without a readable /proc/self/exe link, the program's directory is left out of the search.
  if (error || exe.empty()) return "";
  return exe.parent_path().string();
}

}  // namespace

std::vector<std::string> SoundtrackSearchPaths(const std::string& data_dir) {
  std::vector<std::string> paths;
  paths.push_back(Join(data_dir, kSoundtrackName));
  const std::string program_dir = ProgramDirectory();
  if (!program_dir.empty()) paths.push_back(Join(program_dir, kSoundtrackName));
  paths.push_back(Join(TUSK_INSTALL_DATADIR, kSoundtrackName));
  return paths;
}

std::string FindDefaultSoundtrack(const std::string& data_dir) {
  for (const std::string& path : SoundtrackSearchPaths(data_dir)) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return "";
}

}  // namespace tusk::music
