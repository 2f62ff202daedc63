/*
 * Compares the colours a picture's PNG gives to the indices it actually uses with the palette it
 * is shown in, or builds the palette from those colours. Palettes are 768 bytes, three 6-bit
 * components per index, and PNG colours are reduced to 6 bits before any comparison. Both
 * CheckPictureColours and TakePaletteFromPictures ask HeldColour first, because for colour-cycle
 * entries indices 0 and 1 are fixed whatever the palette holds. Only indices found in the pixels
 * count.
 */
#include "volume_folder/palette_agreement.h"

#include <filesystem>

#include "volume/volume_directory.h"
#include "volume_folder/entry_pngs.h"

namespace tusk::volume_folder {

namespace {

std::string Text(const Rgb6& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

std::string PaletteName(int palette) {
  return "palette " + std::to_string(palette) + " (" + volume::EntryName(palette) + ")";
}

// Reads the triple at index*3, so `palette` must hold at least 3*(index+1) bytes.
Rgb6 PaletteColour(std::span<const uint8_t> palette, int index) {
  const size_t at = static_cast<size_t>(index) * 3;
  return {palette[at], palette[at + 1], palette[at + 2]};
}

constexpr char kHeldText[] =
    "the colour-cycling scene always shows colours 0 and 1 as black (0, 0, 0) and grey (60, 60, 60), whatever its "
    "palette holds: give them those colours in the picture, or use other indices";

}  // namespace

// For example, index 1 of an entry under the colour cycle gives (60, 60, 60); every index of any
// other entry gives none.
std::optional<Rgb6> HeldColour(int entry, int index) {
  if (!volume::ShownUnderColourCycle(entry)) return std::nullopt;
  if (index == 0) return Rgb6{0, 0, 0};
  if (index == 1) return Rgb6{60, 60, 60};
  return std::nullopt;
}

std::array<bool, 256> UsedIndices(const platform::IndexedImage& image) {
  std::array<bool, 256> used{};
  // Each pixel value is a uint8_t, so it always falls within the 256 flags.
  for (const uint8_t index : image.indices) used[index] = true;
  return used;
}

Rgb6 PngColour(const platform::IndexedImage& image, int index) {
  const size_t at = static_cast<size_t>(index) * 3;
  return {Reduce8To6(image.palette_rgb8[at]), Reduce8To6(image.palette_rgb8[at + 1]),
          Reduce8To6(image.palette_rgb8[at + 2])};
}

std::string CheckPictureColours(const ShownPicture& picture, std::span<const uint8_t> palette,
                                const std::string& swatch_file) {
  const std::array<bool, 256> used = UsedIndices(picture.image);
  int used_count = 0;
  int differing = 0;
  int first = -1;
  for (int index = 0; index < 256; ++index) {
    if (!used[index]) continue;
    ++used_count;
    const std::optional<Rgb6> held = HeldColour(picture.entry, index);
    // For a held index, the fixed colour, not the palette's, is what the PNG must match.
    const Rgb6 shown = held ? *held : PaletteColour(palette, index);
    if (PngColour(picture.image, index) == shown) continue;
    // A held colour cannot be changed through the swatch: said on its own.
    if (held) {
      return "entry " + std::to_string(picture.entry) + " (" + volume::EntryName(picture.entry) + "): " + picture.file +
             " gives colour " + std::to_string(index) + " " + Text(PngColour(picture.image, index)) + ", but " +
             kHeldText;
    }
    // Indices are scanned upward, so `first` is the lowest differing index.
    if (differing++ == 0) first = index;
  }
  if (differing == 0) return {};
  const int palette_entry = volume::ShownInPalette(picture.entry);
  // The suggested command names the swatch's folder, or "." for a bare file name: "pics/pal.png"
  // gives "pics".
  std::string dir = std::filesystem::path(swatch_file).parent_path().string();
  if (dir.empty()) dir = ".";
  return EntryWhere(picture.entry) + ": the colours of " + picture.file + " are not those of its palette, " +
         PaletteName(palette_entry) + " in " + swatch_file + ": " + std::to_string(differing) + " of the " +
         std::to_string(used_count) + " colours the picture uses differ (colour " + std::to_string(first) + " is " +
         Text(PngColour(picture.image, first)) + " in the picture, " + Text(PaletteColour(palette, first)) +
         " in the swatch), and the show would draw the picture in the swatch's colours. Either take the palette " +
         "from the pictures (tusk-vol build " + dir + " -o FILE --palette-from-pictures writes it into " + swatch_file +
         "), or give the swatch " + swatch_file + " the picture's colours";
}

bool TakePaletteFromPictures(int palette_entry, const std::vector<const ShownPicture*>& pictures,
                             std::vector<uint8_t>& palette, std::string& error) {
  // Records which picture first set each index; later pictures must agree with the colour it
  // wrote.
  std::array<const ShownPicture*, 256> giver{};
  for (const ShownPicture* picture : pictures) {
    const std::array<bool, 256> used = UsedIndices(picture->image);
    for (int index = 0; index < 256; ++index) {
      if (!used[index]) continue;
      const Rgb6 colour = PngColour(picture->image, index);
      if (const std::optional<Rgb6> held = HeldColour(picture->entry, index)) {
        // A matching held colour leaves the palette byte untouched, since the show ignores it.
        if (colour == *held) continue;  // the palette's own colour there is kept
        error = "entry " + std::to_string(picture->entry) + " (" + volume::EntryName(picture->entry) +
                "): " + picture->file + " gives colour " + std::to_string(index) + " " + Text(colour) + ", but " +
                kHeldText;
        return false;
      }
      const size_t at = static_cast<size_t>(index) * 3;
      if (giver[index] != nullptr) {
        // The palette bytes at this index were written from `giver[index]`, so they stand for that
        // picture's colour.
        const Rgb6 before = PaletteColour(palette, index);
        if (before != colour) {
          error = PaletteName(palette_entry) + " cannot be taken from its pictures: colour " + std::to_string(index) +
                  " is " + Text(before) + " in " + giver[index]->file + " and " + Text(colour) + " in " +
                  picture->file + ", and the palette has one colour there for both";
          // On false, `palette` may already hold colours copied from earlier pictures.
          return false;
        }
        continue;
      }
      // Indices no picture uses are never written and keep the swatch's colours.
      giver[index] = picture;
      palette[at] = colour[0];
      palette[at + 1] = colour[1];
      palette[at + 2] = colour[2];
    }
  }
  return true;
}

}  // namespace tusk::volume_folder
