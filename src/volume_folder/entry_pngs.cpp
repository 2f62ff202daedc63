#include "volume_folder/entry_pngs.h"

#include "machine/vga_palette.h"
#include "platform/record/png_file.h"
#include "volume/volume_builder.h"

namespace tusk::volume_folder {

namespace fs = std::filesystem;

namespace {

std::string Sides(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// A path as a shell reads it back: as it is when it holds nothing the shell would take
// apart, else in single quotes.
std::string ShellWord(const std::string& text) {
  // Only characters a shell passes through unchanged keep a path unquoted; an empty path is quoted
  // as '' so it still forms an argument.
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789/._-+,:@%") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  // A single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The PNG of a picture or the sprite, refused for its colour type or its size: where
// import takes it (any image, any size) into the entry.
std::string WithImportHint(const fs::path& path, int entry, const std::string& error, platform::PngRefusal refusal) {
  // Only colour-type and size refusals get the import hint; every other error passes through
  // unchanged.
  if (refusal != platform::PngRefusal::NotPaletted && refusal != platform::PngRefusal::SizeRefused) return error;
  // A size refusal already names the entry through the `wanted` message, so only the not-paletted
  // error gets the prefix added here.
  const std::string said = refusal == platform::PngRefusal::NotPaletted ? EntryWhere(entry) + ": " + error : error;
  std::string dir = path.parent_path().string();
  // A bare file name has no parent, so the hint names the current directory instead.
  if (dir.empty()) dir = ".";
  return said + "; tusk-vol import " + ShellWord(path.string()) + " " + std::to_string(entry) + " " + ShellWord(dir) +
         " makes any PNG, JPEG, BMP or PCX image into the " +
         (volume::KindOf(entry) == volume::EntryKind::Sprite ? "sprite" : "picture") + " this entry needs";
}

// A swatch that is no paletted PNG: where its colours are read from.
std::string SwatchHint(int entry, const std::string& error, platform::PngRefusal refusal) {
  if (refusal != platform::PngRefusal::NotPaletted) return error;
  return EntryWhere(entry) + ": " + error + "; save the swatch as an indexed (paletted) PNG";
}

}  // namespace

// Each pixel's cell row times 16 plus its cell column gives its index: in a 128 x 128 swatch,
// pixel (20, 9) is in cell (9 / 8) * 16 + 20 / 8 = 18.
std::vector<uint8_t> SwatchPixels(int width, int height) {
  const int cell_w = width / kSwatchCells;
  const int cell_h = height / kSwatchCells;
  std::vector<uint8_t> cells(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>((y / cell_h) * kSwatchCells + x / cell_w);
    }
  }
  return cells;
}

// `palette` must hold at least 768 bytes, since every one of them is read.
std::vector<uint8_t> ScreenColours(std::span<const uint8_t> palette, bool colour_cycle) {
  std::vector<uint8_t> rgb(volume::kPaletteEntryBytes);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = machine::Expand6To8(palette[i]);
  if (colour_cycle) {
    // The colour-cycling scene holds colour 0 at black and colour 1 at (60, 60, 60).
    for (size_t i = 0; i < 3; ++i) {
      // Bytes 0..2 are colour 0 and bytes 3..5 colour 1.
      rgb[i] = 0;
      rgb[3 + i] = machine::Expand6To8(60);
    }
  }
  return rgb;
}

std::string EntryWhere(int entry) { return "entry " + std::to_string(entry) + " (" + volume::EntryName(entry) + ")"; }

bool ReadPicture(const fs::path& path, int entry, const ManifestEntry& item, std::vector<uint8_t>& picture,
                 std::string& error) {
  platform::IndexedImage image;
  // The callback accepts a size by returning an empty string, otherwise the refusal sentence; here
  // only 320 x 200 is accepted.
  const auto wanted = [&](int width, int height) {
    if (width == 320 && height == 200) return std::string();
    return EntryWhere(entry) + ": " + path.string() + " is " + Sides(width, height) + ", a picture is 320 x 200";
  };
  platform::PngRefusal refusal = platform::PngRefusal::None;
  if (!platform::ReadPngIndexed(path.string(), image, error, wanted, &refusal)) {
    error = WithImportHint(path, entry, error, refusal);
    return false;
  }
  // The 4 header bytes plus 64000 indices make the 64004-byte picture entry.
  const auto header = item.header.value_or(volume::kDefaultPictureHeader);
  picture.assign(header.begin(), header.end());
  picture.insert(picture.end(), image.indices.begin(), image.indices.end());
  return true;
}

bool ReadSwatch(const fs::path& path, int entry, std::vector<uint8_t>& palette, std::string& error, int* width_out,
                int* height_out) {
  platform::IndexedImage image;
  const auto wanted = [&](int width, int height) {
    // Each side must be a multiple of 16 from 16 to 1024, so all cells are equal and whole.
    if (width >= kSwatchCells && height >= kSwatchCells && width <= kLargestSwatchSide &&
        height <= kLargestSwatchSide && width % kSwatchCells == 0 && height % kSwatchCells == 0) {
      return std::string();
    }
    return EntryWhere(entry) + ": " + path.string() + " is " + Sides(width, height) +
           ", a swatch is 16 x 16 equal cells, at most " + Sides(kLargestSwatchSide, kLargestSwatchSide);
  };
  platform::PngRefusal refusal = platform::PngRefusal::None;
  if (!platform::ReadPngIndexed(path.string(), image, error, wanted, &refusal)) {
    error = SwatchHint(entry, error, refusal);
    return false;
  }
  if (width_out != nullptr) *width_out = image.width;
  if (height_out != nullptr) *height_out = image.height;
  const int cell_w = image.width / kSwatchCells;
  const int cell_h = image.height / kSwatchCells;
  palette.assign(volume::kPaletteEntryBytes, 0);
  for (int colour = 0; colour < 256; ++colour) {
    // Samples each cell's centre: in a 128 x 128 swatch, colour 18 is read at (2 * 8 + 4, 1 * 8 +
    // 4) = (20, 12).
    const int x = (colour % kSwatchCells) * cell_w + cell_w / 2;
    const int y = (colour / kSwatchCells) * cell_h + cell_h / 2;
    // The pixel's palette index selects its three 8-bit components in the image's own colour
    // table.
    const size_t index = image.indices[static_cast<size_t>(y) * static_cast<size_t>(image.width) + x];
    for (size_t c = 0; c < 3; ++c) {
      palette[static_cast<size_t>(colour) * 3 + c] = Reduce8To6(image.palette_rgb8[index * 3 + c]);
    }
  }
  return true;
}

bool ReadSprite(const fs::path& path, int entry, std::vector<uint8_t>& sprite, std::string& error) {
  platform::IndexedImage image;
  // The 4 head bytes are subtracted: entry 8's 6549 bytes leave 6545 pixels.
  const uint32_t pixels_held = volume::Entry(entry).size - 4;
  const auto wanted = [&](int width, int height) {
    const int64_t pixels = static_cast<int64_t>(width) * height;
    // Both sides are capped at INT16_MAX so they fit the sprite head's 16-bit fields.
    if (pixels == pixels_held && width <= INT16_MAX && height <= INT16_MAX) return std::string();
    return EntryWhere(entry) + ": " + path.string() + " is " + Sides(width, height) + " = " + std::to_string(pixels) +
           " pixels, the sprite holds " + std::to_string(pixels_held);
  };
  platform::PngRefusal refusal = platform::PngRefusal::None;
  if (!platform::ReadPngIndexed(path.string(), image, error, wanted, &refusal)) {
    error = WithImportHint(path, entry, error, refusal);
    return false;
  }
  // Width and height are written low byte first, each as two bytes.
  sprite = {static_cast<uint8_t>(image.width & 0xFF), static_cast<uint8_t>(image.width >> 8),
            static_cast<uint8_t>(image.height & 0xFF), static_cast<uint8_t>(image.height >> 8)};
  sprite.insert(sprite.end(), image.indices.begin(), image.indices.end());
  return true;
}

}  // namespace tusk::volume_folder
