/*
 * Turns a display frame into 0xAARRGGBB pixels. RenderScreenImage picks graphics or text drawing
 * by the frame's mode, and each drawing sizes the image and first turns the palette entries it can
 * use into colours. SamePicture compares exactly what that drawing reads, blink phases included.
 */
#include "machine/screen_image.h"

namespace tusk::machine {

namespace {

// The entry sits at index * 3, and each 6-bit intensity is widened, so entry {42, 0, 42} gives
// 0xFFAA00AA.
uint32_t Rgb(const PaletteBytes& palette, int index) {
  const size_t at = static_cast<size_t>(index) * 3;
  return 0xFF000000u | (static_cast<uint32_t>(Expand6To8(palette[at])) << 16) |
         (static_cast<uint32_t>(Expand6To8(palette[at + 1])) << 8) | Expand6To8(palette[at + 2]);
}

void RenderGraphics(const DisplayFrame& frame, ScreenImage& image) {
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.pixels.resize(kScreenBytes);
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = Rgb(frame.palette, i);
  for (size_t i = 0; i < kScreenBytes; ++i) image.pixels[i] = colours[frame.pixels[i]];
}

void RenderText(const DisplayFrame& frame, const GlyphTable& glyphs, ScreenImage& image) {
  image.width = kTextImageWidth;
  image.height = kTextImageHeight;
  image.pixels.resize(static_cast<size_t>(kTextImageWidth) * kTextImageHeight);
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = Rgb(frame.palette, i);
  // With 16 and 32 retraces, the cursor shows on retraces 0..15 and hides on 16..31; blinking
  // characters show on 0..31 and hide on 32..63.
  const bool cursor_shown = (frame.retrace / kCursorBlinkRetraces) % 2 == 0;
  const bool blinkers_shown = (frame.retrace / kCharacterBlinkRetraces) % 2 == 0;
  const CursorPosition cursor = frame.text.Cursor();
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const uint8_t byte = frame.text.CharAt(row, column);
      const uint8_t attribute = frame.text.AttributeAt(row, column);
      const uint32_t fg = colours[attribute & 0x0F];
      const uint32_t bg = colours[(attribute >> 4) & 0x07];
      // A blinking character in its off phase draws as background only.
      const bool glyph_shown = (attribute & 0x80) == 0 || blinkers_shown;
      const bool cursor_here = cursor_shown && cursor.row == row && cursor.column == column;
      // The VGA's line-graphics range: the ninth column continues the eighth.
      const bool line_graphics = byte >= 0xC0 && byte <= 0xDF;
      const GlyphRows& glyph = glyphs[byte];
      for (int y = 0; y < kTextCellHeight; ++y) {
        uint8_t bits = glyph_shown ? glyph[static_cast<size_t>(y)] : uint8_t{0};
        if (cursor_here && y >= kCursorFirstScanLine && y <= kCursorLastScanLine) bits = 0xFF;
        uint32_t* line = image.pixels.data() +
                         static_cast<size_t>((row * kTextCellHeight + y) * kTextImageWidth + column * kTextCellWidth);
        for (int x = 0; x < kGlyphWidth; ++x) line[x] = (bits & (0x80u >> x)) != 0 ? fg : bg;
        // The ninth pixel copies bit 0, which is the eighth pixel's bit, only for line-graphics
        // bytes; otherwise it is background.
        line[kGlyphWidth] = line_graphics && (bits & 0x01u) != 0 ? fg : bg;
      }
    }
  }
}

}  // namespace

bool SamePicture(const DisplayFrame& a, const DisplayFrame& b) {
  if (a.mode != b.mode || a.palette != b.palette) return false;
  // Graphics frames compare pixels alone, since their text cells are not drawn.
  if (a.mode == VideoMode::Graphics) return a.pixels == b.pixels;
  return a.text.cells == b.text.cells && a.text.active_page == b.text.active_page &&
         a.text.Cursor() == b.text.Cursor() &&
         (a.retrace / kCursorBlinkRetraces) % 2 == (b.retrace / kCursorBlinkRetraces) % 2 &&
         (a.retrace / kCharacterBlinkRetraces) % 2 == (b.retrace / kCharacterBlinkRetraces) % 2;
}

void RenderScreenImage(const DisplayFrame& frame, const GlyphTable& glyphs, ScreenImage& image) {
  if (frame.mode == VideoMode::Graphics) {
    RenderGraphics(frame, image);
  } else {
    RenderText(frame, glyphs, image);
  }
}

}  // namespace tusk::machine
