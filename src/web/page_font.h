#pragma once
// The text screen's font as the page gets it: the native build writes the glyphs the
// native display draws with (and the code page's characters) into one small file, so
// the page draws the same pixels and shows console text in the same characters.
//
// The file: 256 glyphs of 16 rows (machine::GlyphTable, by code page 437 byte, top
// row first, bit 7 leftmost), then the Unicode character of every byte as 256
// little-endian 32-bit numbers (0 where a byte shows blank).

#include <cstddef>
#include <cstdint>

#include "machine/screen_image.h"

namespace tusk::web {

inline constexpr size_t kPageFontGlyphBytes = 256 * static_cast<size_t>(machine::kGlyphHeight);
inline constexpr size_t kPageFontBytes = kPageFontGlyphBytes + 256 * 4;
inline constexpr char kPageFontName[] = "tusk-font.bin";

// The glyphs of a page font file; false (and `glyphs` untouched) when it is not one.
inline bool ReadPageFont(const uint8_t* bytes, size_t size, machine::GlyphTable& glyphs) {
  if (bytes == nullptr || size != kPageFontBytes) return false;
  constexpr size_t kRows = machine::kGlyphHeight;
  for (size_t b = 0; b < 256; ++b) {
    for (size_t row = 0; row < kRows; ++row) glyphs[b][row] = bytes[b * kRows + row];
  }
  return true;
}

}  // namespace tusk::web
