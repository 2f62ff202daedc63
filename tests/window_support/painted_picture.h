#pragma once
// A maker's edit for the tests that watch the data change (in a window and in the
// terminal): a picture of an extracted folder painted over in the brightest colour of
// its own palette (so it still builds), put in place at once (written beside it, then
// renamed over it).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/record/png_file.h"

namespace tusk::testing {

// Paints `png` (a paletted PNG) all in its palette's brightest colour; gives that
// colour, 0xRRGGBB.
inline uint32_t PaintInBrightest(const std::filesystem::path& png) {
  platform::IndexedImage image;
  std::string error;
  EXPECT_TRUE(platform::ReadPngIndexed(png.string(), image, error)) << error;
  size_t brightest = 0;
  int most = -1;
  for (size_t i = 0; i * 3 + 2 < image.palette_rgb8.size(); ++i) {
    const uint8_t* c = &image.palette_rgb8[i * 3];
    const int sum = c[0] + c[1] + c[2];
    if (sum > most) {
      most = sum;
      brightest = i;
    }
  }
  image.palette_rgb8.resize(768);
  image.indices.assign(image.indices.size(), static_cast<uint8_t>(brightest));
  const std::string painted = png.string() + ".painted";
  EXPECT_TRUE(platform::WritePngIndexed(painted, image.width, image.height, image.indices.data(),
                                        image.palette_rgb8.data(), error))
      << error;
  std::filesystem::rename(painted, png);
  const uint8_t* c = &image.palette_rgb8[brightest * 3];
  return static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
}

// True when the colours `a` and `b` (0xRRGGBB) are the same but for rounding.
inline bool NearColour(int64_t a, uint32_t b) {
  if (a < 0) return false;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 4 || d < -4) return false;
  }
  return true;
}

}  // namespace tusk::testing
