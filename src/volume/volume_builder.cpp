/*
 * Concatenates the per-entry byte vectors in directory order into one volume buffer, refusing the
 * whole volume at the first entry whose length differs from the directory's size.
 */
#include "volume/volume_builder.h"

namespace tusk::volume {

bool AssembleVolume(const VolumeEntries& entries, std::vector<uint8_t>& volume, std::string& error) {
  volume.clear();
  // The directory's entries fill kVolumeSize exactly, so one allocation holds the whole volume.
  volume.reserve(kVolumeSize);
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    const std::vector<uint8_t>& bytes = entries[static_cast<size_t>(entry - 1)];
    const VolumeEntry& row = Entry(entry);
    if (bytes.size() != row.size) {
      const bool over = bytes.size() > row.size;
      const size_t by = over ? bytes.size() - row.size : row.size - bytes.size();
      error = "entry " + std::to_string(entry) + " (" + EntryName(entry) + ") is " + std::to_string(bytes.size()) +
              " bytes, " + std::to_string(by) + (over ? " too many" : " too few") + " for its " +
              std::to_string(row.size);
      // Cleared so a failed call never leaves a partial volume behind.
      volume.clear();
      return false;
    }
    volume.insert(volume.end(), bytes.begin(), bytes.end());
  }
  return true;
}

}  // namespace tusk::volume
