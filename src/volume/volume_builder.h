#pragma once
// Putting a volume together from its 17 entries, and what the show does with each
// entry (a name for it, and the palette each picture is shown in).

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

// A short name for entry `entry`, for file names: "panorama-left", "closing-palette", ...
const char* EntryName(int entry);

// The palette entry in which the show puts picture, run-length picture or sprite
// `entry` on the screen; 0 for a palette entry.
int ShownInPalette(int entry);

// True for the two entries shown under the colour-cycling scene's rotating palette,
// whose indices 0 and 1 the scene holds at black and grey (60, 60, 60).
bool ShownUnderColourCycle(int entry);

// Joins the entries back to back in directory order. Fails, saying which entry and by
// how much, when an entry's size differs from the directory's.
bool AssembleVolume(const VolumeEntries& entries, std::vector<uint8_t>& volume, std::string& error);

}  // namespace tusk::volume
