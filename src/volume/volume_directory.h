#pragma once
// The table of contents of tusk.vol, compiled into the program: 17 entries lying back
// to back from offset 0, nothing before, between or after them.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tusk::volume {

inline constexpr char kVolumeName[] = "tusk.vol";
inline constexpr uint32_t kVolumeSize = 310773;
inline constexpr int kEntryCount = 17;
inline constexpr uint32_t kPictureBytes = 64004;
inline constexpr uint32_t kPictureHeaderBytes = 4;
inline constexpr uint32_t kPaletteEntryBytes = 768;
inline constexpr uint32_t kLoadBufferBytes = 100000;

enum class EntryKind : uint8_t { RlePicture, Palette, Picture, Sprite };

struct VolumeEntry {
  uint32_t offset;
  uint32_t size;
};

inline constexpr std::array<VolumeEntry, kEntryCount> kVolumeDirectory = {{
    {0, 9243},        // 1  run-length picture: panorama, left half
    {9243, 7340},     // 2  run-length picture: panorama, right half
    {16583, 768},     // 3  palette: closing picture
    {17351, 64004},   // 4  picture: closing picture
    {81355, 768},     // 5  palette: panorama and duck
    {82123, 768},     // 6  palette: banded reveal
    {82891, 64004},   // 7  picture: banded reveal
    {146895, 6549},   // 8  sprite image
    {153444, 768},    // 9  palette: rocket
    {154212, 768},    // 10 palette: colour cycling
    {154980, 64004},  // 11 picture: colour cycling
    {218984, 768},    // 12 palette: alternating and still pictures
    {219752, 6225},   // 13 run-length picture: alternating, first
    {225977, 5974},   // 14 run-length picture: alternating, second
    {231951, 64004},  // 15 picture: white pulse
    {295955, 768},    // 16 palette: white pulse
    {296723, 14050},  // 17 run-length picture: still picture
}};

inline constexpr std::array<EntryKind, kEntryCount> kEntryKinds = {
    EntryKind::RlePicture, EntryKind::RlePicture, EntryKind::Palette,    EntryKind::Picture,
    EntryKind::Palette,    EntryKind::Palette,    EntryKind::Picture,    EntryKind::Sprite,
    EntryKind::Palette,    EntryKind::Palette,    EntryKind::Picture,    EntryKind::Palette,
    EntryKind::RlePicture, EntryKind::RlePicture, EntryKind::Picture,    EntryKind::Palette,
    EntryKind::RlePicture,
};

constexpr bool IsEntryNumber(int entry) { return entry >= 1 && entry <= kEntryCount; }
constexpr const VolumeEntry& Entry(int entry) { return kVolumeDirectory[static_cast<size_t>(entry - 1)]; }
constexpr EntryKind KindOf(int entry) { return kEntryKinds[static_cast<size_t>(entry - 1)]; }

}  // namespace tusk::volume
