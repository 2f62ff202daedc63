#pragma once
// A displayed frame as the viewer sees it, in 8-bit RGB: graphics at 320 x 200 in the
// palette in force, the text screen at 720 x 400 (80 x 25 cells of 9 x 16 pixels).
// Both are meant to be shown at 4:3. Every display that draws pixels (the window,
// recordings, pictures, the browser's canvas) draws them here, so they all agree.
//
// The text screen is drawn as the VGA draws mode 3: each cell's 8 x 16 glyph (from
// the code page 437 font it is given) in its attribute's colours, foreground = low
// four bits, background = bits 4..6, both taken from palette entries 0..15; bit 7
// blinks the character. The ninth pixel column is background, except for the line
// drawing bytes 0xC0..0xDF, where it repeats the eighth so that lines join across
// cells. The cursor is an underline on the cell's scan lines 14 and 15 in the cell's
// foreground colour, on and off every 16 retraces of DisplayFrame::retrace.

#include <array>
#include <cstdint>
#include <vector>

#include "machine/display.h"

namespace tusk::machine {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
// One glyph: top row first; in each row bit 7 is the leftmost pixel.
using GlyphRows = std::array<uint8_t, kGlyphHeight>;
// A glyph for every code page 437 byte.
using GlyphTable = std::array<GlyphRows, 256>;

inline constexpr int kTextImageWidth = 720;
inline constexpr int kTextImageHeight = 400;
inline constexpr int kTextCellWidth = 9;
inline constexpr int kTextCellHeight = 16;
inline constexpr int kCursorFirstScanLine = 14;
inline constexpr int kCursorLastScanLine = 15;
// The cursor shows while (retrace / kCursorBlinkRetraces) is even; blinking characters
// show while (retrace / kCharacterBlinkRetraces) is even.
inline constexpr uint64_t kCursorBlinkRetraces = 16;
inline constexpr uint64_t kCharacterBlinkRetraces = 32;

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row, alpha 0xFF
};

// `glyphs` draws the text screen (graphics frames do not use it).
void RenderScreenImage(const DisplayFrame& frame, const GlyphTable& glyphs, ScreenImage& image);

// True when the two frames look the same: the same mode and palette, and the same
// pixels, or the same text screen with its cursor and the same phase of the cursor's
// and the characters' blinking. A display need not draw such a frame again.
bool SamePicture(const DisplayFrame& a, const DisplayFrame& b);

}  // namespace tusk::machine
