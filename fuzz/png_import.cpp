// Fuzz target: any bytes as a PNG file, through the reading tusk-vol build does:
// ReadPngIndexed, then the file taken as a picture, a palette swatch and the sprite.
//
// A read image must have width x height indices, each inside its palette of 1 to 256
// colours, sides 1..kLargestPngSide; a failed read must leave the image empty. Each
// entry reader refuses every other size from the file's head. Each
// entry reader must succeed exactly when the image has the size its entry needs, and
// give exactly the entry's bytes: head, then the indices (or, for a swatch, each
// cell's colour in 6 bits).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "machine/vga_palette.h"
#include "memory_file.h"
#include "platform/record/png_file.h"
#include "volume/entry_format.h"
#include "volume/volume_builder.h"
#include "volume/volume_directory.h"
#include "volume_folder/entry_pngs.h"
#include "volume_folder/manifest.h"

namespace {

namespace vol = tusk::volume;
using tusk::fuzz::Check;

constexpr int64_t kMostPixels =
    int64_t{tusk::volume_folder::kLargestSwatchSide} * tusk::volume_folder::kLargestSwatchSide;

// The first entry of `kind`.
int FirstOf(vol::EntryKind kind) {
  for (int entry = 1; entry <= vol::kEntryCount; ++entry) {
    if (vol::KindOf(entry) == kind) return entry;
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tusk::fuzz::MemoryFile input(data, size);
  tusk::platform::IndexedImage image;
  std::string error;
  // Read as build reads: no picture larger than any entry takes (a megapixel, the
  // largest swatch) is made room for, so a tiny file declaring a huge one is quick.
  const auto within_a_megapixel = [](int width, int height) {
    return int64_t{width} * height <= kMostPixels ? std::string() : std::string("too large");
  };
  const bool read = tusk::platform::ReadPngIndexed(input.Path(), image, error, within_a_megapixel);
  if (!read) {
    Check(!error.empty() && image.width == 0 && image.height == 0 && image.indices.empty() &&
          image.palette_rgb8.empty());
  } else {
    Check(image.width >= 1 && image.width <= tusk::platform::kLargestPngSide);
    Check(image.height >= 1 && image.height <= tusk::platform::kLargestPngSide);
    Check(image.indices.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    Check(image.palette_rgb8.size() % 3 == 0 && image.palette_rgb8.size() >= 3 &&
          image.palette_rgb8.size() <= tusk::machine::kPaletteBytes);
    const size_t colours = image.palette_rgb8.size() / 3;
    Check(std::all_of(image.indices.begin(), image.indices.end(), [&](uint8_t i) { return i < colours; }));
  }
  const auto same_indices = [&](const std::vector<uint8_t>& bytes, size_t head) {
    return bytes.size() == head + image.indices.size() &&
           std::equal(image.indices.begin(), image.indices.end(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
  };

  const int picture_entry = FirstOf(vol::EntryKind::Picture);
  std::vector<uint8_t> picture;
  const bool picture_ok =
      tusk::tools::ReadPicture(input.Path(), picture_entry, tusk::tools::ManifestEntry{}, picture, error);
  Check(picture_ok == (read && image.width == 320 && image.height == 200));
  if (picture_ok) {
    Check(picture.size() == vol::Entry(picture_entry).size && same_indices(picture, vol::kPictureHeaderBytes));
    Check(std::equal(vol::kDefaultPictureHeader.begin(), vol::kDefaultPictureHeader.end(), picture.begin()));
  }

  const int palette_entry = FirstOf(vol::EntryKind::Palette);
  std::vector<uint8_t> palette;
  const bool palette_ok = tusk::tools::ReadSwatch(input.Path(), palette_entry, palette, error);
  Check(palette_ok == (read && image.width >= 16 && image.height >= 16 && image.width % 16 == 0 &&
                       image.height % 16 == 0 && image.width <= tusk::volume_folder::kLargestSwatchSide &&
                       image.height <= tusk::volume_folder::kLargestSwatchSide));
  if (palette_ok) {
    Check(palette.size() == vol::kPaletteEntryBytes);
    Check(std::all_of(palette.begin(), palette.end(), [](uint8_t b) { return b <= 63; }));
  }

  const int sprite_entry = FirstOf(vol::EntryKind::Sprite);
  std::vector<uint8_t> sprite;
  const bool sprite_ok = tusk::tools::ReadSprite(input.Path(), sprite_entry, sprite, error);
  const size_t sprite_pixels = vol::Entry(sprite_entry).size - 4;
  Check(sprite_ok == (read && image.indices.size() == sprite_pixels));
  if (sprite_ok) {
    Check(same_indices(sprite, 4));
    const vol::SpriteHead head = vol::ReadSpriteHead(sprite.data());
    Check(head.width == image.width && head.height == image.height);
  }
  return 0;
}
