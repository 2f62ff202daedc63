#pragma once
// The default artwork of the show, one drawing routine a scene. Each fills the
// entries it owns: palettes and raw pictures as their final bytes, run-length
// pictures as 64004-byte pictures that the generator then encodes to their entries'
// exact sizes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "art_kit.h"
#include "lettering.h"
#include "volume/volume_builder.h"
#include "volume/volume_directory.h"

namespace tusk::art {

struct Fonts {
  explicit Fonts(const std::string& dir);
  bool Ok(std::string& error) const;
  Font sans_bold;
  Font sans_condensed_bold;
  Font serif_bold;
  Font serif_italic;
  Font sans;
};

struct Artwork {
  // Final bytes of every entry but the run-length ones (filled by the generator).
  volume::VolumeEntries entries;
  // The pictures of the run-length entries before encoding.
  volume::VolumeEntries pictures;
  void SetEntry(int entry, std::vector<uint8_t> bytes) { entries[static_cast<size_t>(entry - 1)] = std::move(bytes); }
  void SetPalette(int entry, const Palette& palette) { SetEntry(entry, palette.Entry()); }
  void SetPicture(int entry, const Canvas& canvas) {
    const bool rle = volume::KindOf(entry) == volume::EntryKind::RlePicture;
    (rle ? pictures : entries)[static_cast<size_t>(entry - 1)] = canvas.PictureEntry();
  }
};

// The smallest run-length stream of a picture, to keep details within an entry's size.
uint32_t RleBytes(const Canvas& canvas);

void DrawPanorama(const Fonts& fonts, Artwork& art);  // entries 1, 2, 5 and 9
void DrawLaunch(const Fonts& fonts, Artwork& art);    // entries 12, 13, 14 and 17
void DrawStorm(const Fonts& fonts, Artwork& art);     // entries 15 and 16
void DrawDreamSea(const Fonts& fonts, Artwork& art);  // entries 8, 10 and 11
void DrawCredits(const Fonts& fonts, Artwork& art);   // entries 6 and 7
void DrawClosing(const Fonts& fonts, Artwork& art);   // entries 3 and 4

}  // namespace tusk::art
