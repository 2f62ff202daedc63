#include "machine/screen_image.h"

#include <gtest/gtest.h>

#include <memory>

namespace tusk::machine {
namespace {

uint32_t Pixel(const ScreenImage& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y * image.width + x)];
}

TEST(ScreenImage, GraphicsAreThePixelsInThePaletteInForce) {
  auto frame = std::make_unique<DisplayFrame>();
  frame->mode = VideoMode::Graphics;
  frame->palette = DefaultVgaPalette();
  frame->palette[3 * 200 + 0] = 63;
  frame->palette[3 * 200 + 1] = 32;
  frame->palette[3 * 200 + 2] = 0x41;  // above 63: the DAC keeps the low six bits (1)
  frame->pixels[0] = 200;
  frame->pixels[kScreenBytes - 1] = 15;  // default white
  ScreenImage image;
  RenderScreenImage(*frame, GlyphTable{}, image);
  ASSERT_EQ(image.width, kScreenWidth);
  ASSERT_EQ(image.height, kScreenHeight);
  EXPECT_EQ(Pixel(image, 0, 0), 0xFFFF8204u);  // 63, 32, 1 -> 255, 130, 4
  EXPECT_EQ(Pixel(image, 1, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(image, kScreenWidth - 1, kScreenHeight - 1), 0xFFFFFFFFu);
}

TEST(ScreenImage, TextCellsAreTheGlyphsGiven) {
  // Glyphs of the test's own: every row of byte b is b itself.
  GlyphTable glyphs{};
  for (size_t b = 0; b < glyphs.size(); ++b) glyphs[b].fill(static_cast<uint8_t>(b));
  auto frame = std::make_unique<DisplayFrame>();
  frame->mode = VideoMode::Text;
  frame->palette = DefaultVgaPalette();
  frame->text.Clear();
  frame->text.SetCursor(0, 24, 79);
  frame->retrace = kCursorBlinkRetraces;  // the cursor hidden
  frame->text.cells[0] = 0x81;            // row 0, column 0: leftmost and rightmost pixels
  frame->text.cells[2] = 0xC1;            // column 1: the same in the line-drawing range
  ScreenImage image;
  RenderScreenImage(*frame, glyphs, image);
  ASSERT_EQ(image.width, kTextImageWidth);
  ASSERT_EQ(image.height, kTextImageHeight);
  const uint32_t grey = 0xFFAAAAAAu;
  const uint32_t black = 0xFF000000u;
  for (int y = 0; y < kTextCellHeight; ++y) {
    EXPECT_EQ(Pixel(image, 0, y), grey);
    EXPECT_EQ(Pixel(image, 1, y), black);
    EXPECT_EQ(Pixel(image, 7, y), grey);
    EXPECT_EQ(Pixel(image, 8, y), black) << "the ninth column is background";
    EXPECT_EQ(Pixel(image, 9 + 7, y), grey);
    EXPECT_EQ(Pixel(image, 9 + 8, y), grey) << "line drawing repeats the eighth column";
  }
}

}  // namespace
}  // namespace tusk::machine
