/*
 * Lists candidate paths for a data file: the data folder, the program's folder, the share/tusk
 * folder beside it, and the built-in install folder. The first candidate where something stands is
 * taken. The search and the note naming the searched folders both come from ProgramPlaces, so the
 * note matches the search.
 */
#include "platform/os/data_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef TUSK_INSTALL_DATADIR
#define TUSK_INSTALL_DATADIR "/usr/local/share/tusk"
#endif

namespace tusk::platform {

namespace {

namespace fs = std::filesystem;

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ProgramDirectory() {
  const std::string exe = ProgramPath();
  return exe.empty() ? "" : fs::path(exe).parent_path().string();
}

// The folders after the data folder, each once.
std::vector<std::string> ProgramPlaces() {
  std::vector<std::string> places;
  const std::string program_dir = ProgramDirectory();
  if (!program_dir.empty()) {
    places.push_back(program_dir);
    // For a program in /opt/x/bin this gives /opt/x/share/tusk. lexically_normal folds "." and
    // "..", so the duplicate check below compares like with like.
    places.push_back((fs::path(program_dir).parent_path() / "share" / "tusk").lexically_normal().string());
  }
  const std::string installed = fs::path(TUSK_INSTALL_DATADIR).lexically_normal().string();
  // The install folder is added only when it is not already listed.
  if (std::find(places.begin(), places.end(), installed) == places.end()) places.push_back(installed);
  return places;
}

}  // namespace

std::string ProgramPath() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? "" : exe.string();
}

std::vector<std::string> DataSearchPaths(const std::string& data_dir, const std::string& name) {
  std::vector<std::string> paths;
  paths.push_back(Join(data_dir, name));
  for (const std::string& place : ProgramPlaces()) paths.push_back(Join(place, name));
  return paths;
}

std::string FindDataFile(const std::string& data_dir, const std::string& name, Found found) {
  for (const std::string& path : DataSearchPaths(data_dir, name)) {
    std::error_code error;
    // Anything checks the entry without following a link, so a dangling link counts as found;
    // RegularFile follows links.
    const bool there = found == Found::Anything ? fs::exists(fs::symlink_status(path, error))
                                                : fs::is_regular_file(fs::status(path, error));
    if (there) return path;
  }
  return "";
}

std::string SearchedPlaces(const std::string& data_dir) {
  std::string text = data_dir.empty() ? "the current folder" : data_dir;
  const std::vector<std::string> places = ProgramPlaces();
  // With places a, b and c, the text reads "DATA, a, b and c".
  for (size_t i = 0; i < places.size(); ++i) text += (i + 1 == places.size() ? " and " : ", ") + places[i];
  return text;
}

}  // namespace tusk::platform
