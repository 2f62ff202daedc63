#include "volume/volume_builder.h"

namespace tusk::volume {

namespace {

struct EntryUse {
  const char* name;
  int palette;
};

constexpr std::array<EntryUse, kEntryCount> kEntryUses = {{
    {"panorama-left", 5},   // 1
    {"panorama-right", 5},  // 2
    {"closing-palette", 0}, // 3
    {"closing", 3},         // 4
    {"panorama-palette", 0},// 5
    {"reveal-palette", 0},  // 6
    {"reveal", 6},          // 7
    {"sprite", 10},         // 8
    {"rocket-palette", 0},  // 9
    {"cycle-palette", 0},   // 10
    {"cycle", 10},          // 11
    {"flash-palette", 0},   // 12
    {"alternate-a", 12},    // 13
    {"alternate-b", 12},    // 14
    {"pulse", 16},          // 15
    {"pulse-palette", 0},   // 16
    {"still", 12},          // 17
}};

}  // namespace

const char* EntryName(int entry) {
  return IsEntryNumber(entry) ? kEntryUses[static_cast<size_t>(entry - 1)].name : "none";
}

int ShownInPalette(int entry) { return IsEntryNumber(entry) ? kEntryUses[static_cast<size_t>(entry - 1)].palette : 0; }

bool ShownUnderColourCycle(int entry) { return entry == 8 || entry == 11; }

bool AssembleVolume(const VolumeEntries& entries, std::vector<uint8_t>& volume, std::string& error) {
  volume.clear();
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
      volume.clear();
      return false;
    }
    volume.insert(volume.end(), bytes.begin(), bytes.end());
  }
  return true;
}

}  // namespace tusk::volume
