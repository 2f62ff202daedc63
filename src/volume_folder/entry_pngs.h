#pragma once
// The PNG files of a volume folder, each checked against what its entry needs and
// turned into the entry's bytes, and the forms extract writes them in: pictures and
// the sprite as paletted PNGs in the colours the show puts them on the screen in,
// palettes as swatches. Each reader returns false with a reason naming the entry and
// the file when the file cannot be read or does not fit; a picture that is no
// paletted PNG of the entry's size is pointed to tusk-vol import, which makes any
// image into one.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "volume_folder/manifest.h"

namespace tusk::volume_folder {

// 6-bit palette intensities as 8-bit PNG colours and back; Reduce8To6 inverts
// machine::Expand6To8 exactly and takes any other 8-bit value to the nearest 6-bit one.
constexpr uint8_t Reduce8To6(uint8_t v) { return static_cast<uint8_t>((v * 63u + 127u) / 255u); }

// A palette swatch: 16 x 16 cells of 8 x 8 pixels, cell i (row-major) in colour i.
inline constexpr int kSwatchCells = 16;
inline constexpr int kSwatchCellPixels = 8;
// The largest swatch build reads: cells of up to 64 x 64 pixels, a megabyte of indices.
inline constexpr int kLargestSwatchSide = kSwatchCells * 64;
inline constexpr int kSwatchSide = kSwatchCells * kSwatchCellPixels;

// The indices of a swatch of `width` x `height` pixels (16 x 16 equal cells): that of
// the swatch extract writes by default, kSwatchSide x kSwatchSide.
std::vector<uint8_t> SwatchPixels(int width = kSwatchSide, int height = kSwatchSide);

// A palette's 768 6-bit bytes as the 8-bit colours of a picture PNG, as the scene puts
// them on the screen: with `colour_cycle`, colour 0 black and colour 1 grey (60, 60, 60).
std::vector<uint8_t> ScreenColours(std::span<const uint8_t> palette, bool colour_cycle);

// "entry 4 (closing)".
std::string EntryWhere(int entry);

// A 320 x 200 paletted PNG as a picture: the manifest's head bytes (or the default
// ones), then the colour indices.
bool ReadPicture(const std::filesystem::path& path, int entry, const ManifestEntry& item, std::vector<uint8_t>& picture,
                 std::string& error);

// A swatch of 16 x 16 equal cells as a palette entry: the colour at the middle of
// cell i, reduced to 6 bits, is colour i. Its size in `width_out` and `height_out`
// when given.
bool ReadSwatch(const std::filesystem::path& path, int entry, std::vector<uint8_t>& palette, std::string& error,
                int* width_out = nullptr, int* height_out = nullptr);

// A paletted PNG with as many pixels as the sprite holds, as the sprite: its width
// and height as u16, then the colour indices.
bool ReadSprite(const std::filesystem::path& path, int entry, std::vector<uint8_t>& sprite, std::string& error);

}  // namespace tusk::volume_folder
