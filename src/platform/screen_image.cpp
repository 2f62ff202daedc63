/*
 * Turns a display frame into 0xAARRGGBB pixels with full alpha. Graphics mode looks each byte up
 * in a 256-colour table built once per frame from the palette. Text mode fills each 9 x 16 cell
 * with its background colour and leaves the glyphs to the text renderer.
 */
#include "platform/screen_image.h"

namespace tusk::platform {

namespace {

uint32_t Rgb(const PaletteBytes& palette, int index) {
  // Each palette entry is three bytes, red, green and blue, each widened by Expand6To8.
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

void RenderText(const DisplayFrame& frame, ScreenImage& image) {
  image.width = kTextImageWidth;
  image.height = kTextImageHeight;
  image.pixels.assign(static_cast<size_t>(kTextImageWidth) * kTextImageHeight, 0xFF000000u);
  // Cell backgrounds in the text colours; glyphs are drawn by the text renderer.
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      // Bits 4 to 6 of the attribute pick one of the first eight palette entries. Bit 7 is
      // dropped, so attribute 0x9F, like 0x1F, gives entry 1.
      const uint32_t bg = Rgb(frame.palette, (frame.text.AttributeAt(row, col) >> 4) & 7);
      for (int y = 0; y < 16; ++y) {
        uint32_t* line = image.pixels.data() + static_cast<size_t>((row * 16 + y) * kTextImageWidth + col * 9);
        for (int x = 0; x < 9; ++x) line[x] = bg;
      }
    }
  }
}

}  // namespace

void RenderScreenImage(const DisplayFrame& frame, ScreenImage& image) {
  if (frame.mode == VideoMode::Graphics) {
    RenderGraphics(frame, image);
  } else {
    RenderText(frame, image);
  }
}

}  // namespace tusk::platform
