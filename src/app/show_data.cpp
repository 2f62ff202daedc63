/*
 * Picks where the show's data comes from and holds it as the file service the show opens the
 * volume through. ChooseDataSource turns the folder given, or the volume found, into a DataSource.
 * Load then builds a volume from a folder's manifest and pictures, reads the volume file into
 * memory, or only records its path. OpenForReading serves the held bytes under volume_path_ and
 * passes any other path to the POSIX file service, and Faults checks those same held bytes. Load
 * must run before the other calls, since each reads what it sets.
 */
#include "app/show_data.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/file_watch.h"
#include "platform/os/file_bytes.h"
#include "volume/volume_check.h"
#include "volume/volume_directory.h"
#include "volume_folder/folder_build.h"

namespace tusk::app {

namespace {

namespace fs = std::filesystem;

// Joins without doubling the slash: "data" and "data/" both give "data/name", and an empty dir
// gives the bare name.
std::string InFolder(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

DataSource ChooseDataSource(const std::string& data_dir, const std::string& found_volume) {
  DataSource source;
  // With no folder, or a folder without a manifest, the show plays a volume file: the one found,
  // or the volume name inside the folder.
  if (data_dir.empty() || !volume_folder::HoldsManifest(data_dir)) {
    source.volume_path = data_dir.empty() ? found_volume : InFolder(data_dir, volume::kVolumeName);
    return source;
  }
  source.folder = data_dir;
  std::error_code ec;
  const std::string volume = InFolder(data_dir, volume::kVolumeName);
  // symlink_status makes a dangling link count as present, and with `ec` a failed check reads as
  // absent instead of throwing.
  if (fs::exists(fs::symlink_status(volume, ec))) {
    source.note = data_dir + " holds both " + volume_folder::kManifestName + " and " + volume::kVolumeName +
                  ": the show is built from the pictures " + volume_folder::kManifestName + " names; " + volume +
                  " is not read";
  }
  return source;
}

bool ShowData::Load(const DataSource& source, bool into_memory, std::string& error) {
  // Every field is reset first, so a second Load keeps nothing of the first, even when it fails
  // part way.
  inputs_.clear();
  bytes_.reset();
  file_size_ = 0;
  if (!source.folder.empty()) {
    volume_folder::Manifest manifest;
    volume_folder::FolderVolume built;
    if (!volume_folder::ReadFolderManifest(source.folder, manifest, error)) return false;
    for (const fs::path& input : volume_folder::FolderInputs(source.folder, manifest)) {
      inputs_.push_back({input.string(), "a file of the data folder"});
    }
    // The look is taken before the build reads the inputs, so a change made while it reads still
    // differs from it later.
    look_ = FileWatch::Look(InputPaths());
    if (!volume_folder::BuildFolderVolume(source.folder, manifest, volume_folder::Palettes::FromSwatches, built,
                                          error)) {
      return false;
    }
    // The manifest's path is the name OpenForReading matches, so the show's open of the volume is
    // served from memory.
    volume_path_ = InFolder(source.folder, volume_folder::kManifestName);
    file_size_ = built.bytes.size();
    bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(built.bytes));
    return true;
  }
  volume_path_ = source.volume_path;
  inputs_.push_back({volume_path_, "the data volume"});
  look_ = FileWatch::Look(InputPaths());
  // Without into_memory, bytes_ stays null and OpenForReading sends every path to the disk.
  if (!into_memory) return true;
  std::vector<uint8_t> bytes;
  // At most the volume's size is read, while file_size_ gets the whole file's size, so Faults can
  // judge a file too long or too short.
  if (!platform::ReadFileStart(volume_path_, volume::kVolumeSize, bytes, file_size_, error)) return false;
  bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return true;
}

std::vector<std::string> ShowData::InputPaths() const {
  std::vector<std::string> paths;
  for (const ShowInput& input : inputs_) paths.push_back(input.path);
  return paths;
}

std::string ShowData::Faults() const {
  if (bytes_ == nullptr) return {};
  const std::vector<std::string> faults = volume::CheckVolume(*bytes_, file_size_);
  if (faults.empty()) return {};
  std::string line = volume_path_ + ": " + faults.front();
  // Three faults give "path: first fault (and 2 more faults)".
  if (faults.size() > 1) line += " (and " + std::to_string(faults.size() - 1) + " more faults)";
  return line;
}

std::unique_ptr<machine::ReadableFile> ShowData::OpenForReading(const std::string& path, int& error) {
  // Only this exact path string is served from memory; any other spelling of the same file is read
  // from disk.
  if (bytes_ == nullptr || path != volume_path_) return files_.OpenForReading(path, error);
  error = 0;
  return machine::OpenHeldBytes(bytes_, file_size_);
}

}  // namespace tusk::app
