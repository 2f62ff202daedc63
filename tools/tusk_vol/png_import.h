#pragma once
// The PNG files tusk-vol build reads, each checked against what its entry needs and
// turned into the entry's bytes. Each returns false with a reason naming the entry
// and the file when the file cannot be read or does not fit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "manifest.h"

namespace tusk::tools {

// A 320 x 200 paletted PNG as a picture: the manifest's head bytes (or the default
// ones), then the colour indices.
bool ReadPicture(const std::filesystem::path& path, int entry, const ManifestEntry& item, std::vector<uint8_t>& picture,
                 std::string& error);

// A swatch of 16 x 16 equal cells as a palette entry: the colour at the middle of
// cell i, reduced to 6 bits, is colour i.
bool ReadSwatch(const std::filesystem::path& path, int entry, std::vector<uint8_t>& palette, std::string& error);

// A paletted PNG with as many pixels as the sprite holds, as the sprite: its width
// and height as u16, then the colour indices.
bool ReadSprite(const std::filesystem::path& path, int entry, std::vector<uint8_t>& sprite, std::string& error);

}  // namespace tusk::tools
