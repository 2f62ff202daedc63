#pragma once
// Whether the colours a picture's own PNG gives the indices it uses are the colours its
// palette shows them in, and palettes taken from the pictures instead.
//
// A picture PNG carries colours only for viewing; the show puts the picture on the
// screen in the palette entry the directory names for it. When the two disagree, what
// the user painted is not what the show shows, so build refuses unless told to take
// the palette from the pictures. Only used indices count: image editors drop or change
// palette entries nobody uses.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/record/png_file.h"

namespace tusk::volume_folder {

using Rgb6 = std::array<uint8_t, 3>;

// A picture or the sprite as its PNG file holds it.
struct ShownPicture {
  int entry = 0;
  std::string file;  // the file's path, as messages name it
  platform::IndexedImage image;
};

// The colour the show holds index `index` of entry `entry` at whatever its palette
// says (indices 0 and 1 under the colour cycle), or none.
std::optional<Rgb6> HeldColour(int entry, int index);

// Which of the 256 indices `image` uses.
std::array<bool, 256> UsedIndices(const platform::IndexedImage& image);

// Index `index`'s colour in the PNG's own palette, reduced to 6 bits as swatches are.
Rgb6 PngColour(const platform::IndexedImage& image, int index);

// Empty when every used index of `picture` has in its PNG the colour `palette` (768
// bytes of 6-bit colours, read from `swatch_file`) gives it, or the colour the show
// holds it at; else why not, naming both files, how many colours differ and the first,
// and the two ways to agree: the palette taken from the pictures, or the swatch changed.
std::string CheckPictureColours(const ShownPicture& picture, std::span<const uint8_t> palette,
                                const std::string& swatch_file);

// Palette entry `palette_entry`, taken from `pictures` (those shown in it): each index
// a picture uses takes its PNG colour; the others keep what `palette` holds. False when
// two pictures give one index different colours, or a picture gives a held index
// another colour than the show's.
bool TakePaletteFromPictures(int palette_entry, const std::vector<const ShownPicture*>& pictures,
                             std::vector<uint8_t>& palette, std::string& error);

}  // namespace tusk::volume_folder
