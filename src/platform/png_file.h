#pragma once
// PNG files through libpng: 24-bit RGB and 8-bit paletted images.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::platform {

// Writes `pixels` (0xAARRGGBB, row by row) as an RGB PNG. False with a reason on failure.
bool WritePngRgb(const std::string& path, int width, int height, const uint32_t* pixels, std::string& error);

// Writes colour indices with a 256-entry palette of 8-bit RGB triples (768 bytes).
bool WritePngIndexed(const std::string& path, int width, int height, const uint8_t* indices,
                     const uint8_t* palette_rgb8, std::string& error);

}  // namespace tusk::platform
