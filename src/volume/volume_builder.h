#pragma once
// Putting a volume together from its 17 entries.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "volume/volume_directory.h"

namespace tusk::volume {

using VolumeEntries = std::array<std::vector<uint8_t>, kEntryCount>;

// The 4-byte head this program writes before a picture's pixels: its width and height
// as u16 (320, 200). The show never reads it.
inline constexpr std::array<uint8_t, kPictureHeaderBytes> kDefaultPictureHeader = {0x40, 0x01, 0xC8, 0x00};

// Joins the entries back to back in directory order. Fails, saying which entry and by
// how much, when an entry's size differs from the directory's.
bool AssembleVolume(const VolumeEntries& entries, std::vector<uint8_t>& volume, std::string& error);

}  // namespace tusk::volume
