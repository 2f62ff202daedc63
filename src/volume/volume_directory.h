#pragma once
// The table of contents of tusk.vol, compiled into the program: 17 entries lying back
// to back from offset 0, nothing before, between or after them. This one table says
// everything about an entry: where it lies, what it holds, its name, and the palette
// the show puts it on the screen in. The scenes, the generator of the default volume
// and tusk-vol all read it from here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/vga_palette.h"

namespace tusk::volume {

inline constexpr char kVolumeName[] = "tusk.vol";
inline constexpr uint32_t kVolumeSize = 310773;
inline constexpr int kEntryCount = 17;
inline constexpr uint32_t kPictureBytes = 64004;
inline constexpr uint32_t kPictureHeaderBytes = 4;
inline constexpr uint32_t kPaletteEntryBytes = machine::kPaletteBytes;
inline constexpr uint32_t kLoadBufferBytes = 100000;
inline constexpr uint32_t kSpriteHeadBytes = 4;

enum class EntryKind : uint8_t { RlePicture, Palette, Picture, Sprite };

struct VolumeEntry {
  uint32_t offset;
  uint32_t size;
  EntryKind kind;
  const char* name;   // a short name, for file names
  int palette;        // the palette entry it is shown in (0: a palette itself)
  bool colour_cycle;  // shown under the colour-cycling scene's rotating palette
};

inline constexpr std::array<VolumeEntry, kEntryCount> kVolumeDirectory = {{
    {0, 9243, EntryKind::RlePicture, "panorama-left", 5, false},                    // 1
    {9243, 7340, EntryKind::RlePicture, "panorama-right", 5, false},                // 2
    {16583, kPaletteEntryBytes, EntryKind::Palette, "closing-palette", 0, false},   // 3
    {17351, kPictureBytes, EntryKind::Picture, "closing", 3, false},                // 4
    {81355, kPaletteEntryBytes, EntryKind::Palette, "panorama-palette", 0, false},  // 5
    {82123, kPaletteEntryBytes, EntryKind::Palette, "reveal-palette", 0, false},    // 6
    {82891, kPictureBytes, EntryKind::Picture, "reveal", 6, false},                 // 7
    {146895, 6549, EntryKind::Sprite, "sprite", 10, true},                          // 8
    {153444, kPaletteEntryBytes, EntryKind::Palette, "rocket-palette", 0, false},   // 9
    {154212, kPaletteEntryBytes, EntryKind::Palette, "cycle-palette", 0, false},    // 10
    {154980, kPictureBytes, EntryKind::Picture, "cycle", 10, true},                 // 11
    {218984, kPaletteEntryBytes, EntryKind::Palette, "flash-palette", 0, false},    // 12
    {219752, 6225, EntryKind::RlePicture, "alternate-a", 12, false},                // 13
    {225977, 5974, EntryKind::RlePicture, "alternate-b", 12, false},                // 14
    {231951, kPictureBytes, EntryKind::Picture, "pulse", 16, false},                // 15
    {295955, kPaletteEntryBytes, EntryKind::Palette, "pulse-palette", 0, false},    // 16
    {296723, 14050, EntryKind::RlePicture, "still", 12, false},                     // 17
}};

constexpr bool IsEntryNumber(int entry) { return entry >= 1 && entry <= kEntryCount; }
constexpr const VolumeEntry& Entry(int entry) { return kVolumeDirectory[static_cast<size_t>(entry - 1)]; }
constexpr EntryKind KindOf(int entry) { return Entry(entry).kind; }
// A short name for entry `entry`, for file names: "panorama-left", "closing-palette", ...
constexpr const char* EntryName(int entry) { return IsEntryNumber(entry) ? Entry(entry).name : "none"; }
// The palette entry in which the show puts picture, run-length picture or sprite
// `entry` on the screen; 0 for a palette entry.
constexpr int ShownInPalette(int entry) { return IsEntryNumber(entry) ? Entry(entry).palette : 0; }
// True for the entries shown under the colour-cycling scene's rotating palette, whose
// indices 0 and 1 the scene holds at black and grey (60, 60, 60).
constexpr bool ShownUnderColourCycle(int entry) { return IsEntryNumber(entry) && Entry(entry).colour_cycle; }

// The number of the entry called `name`; 0 when there is none.
constexpr int EntryNumber(std::string_view name) {
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    if (name == Entry(entry).name) return entry;
  }
  return 0;
}

// Entries by what the show loads them as (numbers from the table above).
namespace entries {
inline constexpr int kPanoramaLeft = EntryNumber("panorama-left");
inline constexpr int kPanoramaRight = EntryNumber("panorama-right");
inline constexpr int kClosingPalette = EntryNumber("closing-palette");
inline constexpr int kClosing = EntryNumber("closing");
inline constexpr int kPanoramaPalette = EntryNumber("panorama-palette");
inline constexpr int kRevealPalette = EntryNumber("reveal-palette");
inline constexpr int kReveal = EntryNumber("reveal");
inline constexpr int kSprite = EntryNumber("sprite");
inline constexpr int kRocketPalette = EntryNumber("rocket-palette");
inline constexpr int kCyclePalette = EntryNumber("cycle-palette");
inline constexpr int kCycle = EntryNumber("cycle");
inline constexpr int kFlashPalette = EntryNumber("flash-palette");
inline constexpr int kAlternateA = EntryNumber("alternate-a");
inline constexpr int kAlternateB = EntryNumber("alternate-b");
inline constexpr int kPulse = EntryNumber("pulse");
inline constexpr int kPulsePalette = EntryNumber("pulse-palette");
inline constexpr int kStill = EntryNumber("still");
}  // namespace entries

// The table's own promises: entries back to back from 0 fill the volume exactly, each
// has a name of its own, and every picture's palette is a palette entry.
inline constexpr bool kDirectoryHolds = [] {
  uint32_t offset = 0;
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    const VolumeEntry& e = Entry(entry);
    if (e.offset != offset || EntryNumber(e.name) != entry) return false;
    const bool is_palette = e.kind == EntryKind::Palette;
    if (is_palette != (e.palette == 0) || (e.kind == EntryKind::Palette && e.size != kPaletteEntryBytes)) return false;
    if (!is_palette && (!IsEntryNumber(e.palette) || KindOf(e.palette) != EntryKind::Palette)) return false;
    if (e.kind == EntryKind::Picture && e.size != kPictureBytes) return false;
    offset += e.size;
  }
  return offset == kVolumeSize;
}();
static_assert(kDirectoryHolds, "the volume's entries lie back to back, named once, each shown in a palette");

}  // namespace tusk::volume
