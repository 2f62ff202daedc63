#include <gtest/gtest.h>

#include <memory>

#include "platform/text/screen_image.h"
#include "platform/text/text_font.h"

namespace tusk::platform {
namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kLightGrey = 0xFFAAAAAA;  // text colour 7: 42, 42, 42
constexpr uint32_t kBlue = 0xFF0000AA;       // text colour 1
constexpr uint32_t kYellow = 0xFFFFFF55;     // text colour 14: 63, 63, 21

// A text-mode frame as the text-mode switch leaves it, cursor parked at the bottom.
std::unique_ptr<machine::DisplayFrame> TextFrame() {
  auto frame = std::make_unique<machine::DisplayFrame>();
  frame->mode = machine::VideoMode::Text;
  frame->palette = machine::DefaultVgaPalette();
  frame->text.Clear();
  frame->text.SetCursor(0, 24, 79);
  return frame;
}

void Put(machine::DisplayFrame& frame, int row, int column, uint8_t byte,
         uint8_t attribute = machine::kDefaultTextAttribute) {
  const size_t at = static_cast<size_t>((row * machine::kTextColumns + column) * 2);
  frame.text.cells[at] = byte;
  frame.text.cells[at + 1] = attribute;
}

uint32_t Pixel(const ScreenImage& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y * image.width + x)];
}

// The cell at (row, column) as 9 x 16 pixels: true where the foreground shows.
struct Cell {
  bool on[16][9];
};
Cell CellAt(const ScreenImage& image, int row, int column, uint32_t fg, uint32_t bg) {
  Cell cell{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      const uint32_t p = Pixel(image, column * 9 + x, row * 16 + y);
      EXPECT_TRUE(p == fg || p == bg) << std::hex << p << " at " << x << "," << y;
      cell.on[y][x] = p == fg;
    }
  }
  return cell;
}

TEST(ScreenImageText, CellsAreTheFontsGlyphsWithANinthColumnForLineDrawing) {
  const auto frame = TextFrame();
  // A byte from each side of the line-drawing range and from inside it.
  const uint8_t bytes[] = {0x41, 0xB0, 0xB3, 0xBF, 0xC0, 0xC4, 0xCD, 0xD5, 0xDB, 0xDF, 0xE0, 0xFE};
  for (size_t i = 0; i < sizeof bytes; ++i) Put(*frame, 3, static_cast<int>(i), bytes[i]);
  frame->retrace = kCursorBlinkRetraces;  // the cursor in its off phase
  ScreenImage image;
  RenderScreenImage(*frame, image);
  ASSERT_EQ(image.width, kTextImageWidth);
  ASSERT_EQ(image.height, kTextImageHeight);
  ASSERT_EQ(image.pixels.size(), 720u * 400u);
  const TextFont& font = Cp437Font();
  for (size_t i = 0; i < sizeof bytes; ++i) {
    const uint8_t b = bytes[i];
    const Cell cell = CellAt(image, 3, static_cast<int>(i), kLightGrey, kBlack);
    const bool line_drawing = b >= 0xC0 && b <= 0xDF;
    int lit = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(cell.on[y][x], (font.glyphs[b][static_cast<size_t>(y)] & (0x80 >> x)) != 0) << int{b};
        lit += cell.on[y][x] ? 1 : 0;
      }
      EXPECT_EQ(cell.on[y][8], line_drawing && cell.on[y][7]) << std::hex << int{b} << " row " << y;
    }
    EXPECT_GT(lit, 0) << "glyph drawn for " << int{b};
  }
  // Everything else is background.
  for (int y = 0; y < 400; ++y) {
    if (y >= 48 && y < 64) continue;
    for (int x = 0; x < 720; ++x) ASSERT_EQ(Pixel(image, x, y), kBlack) << x << "," << y;
  }
}

TEST(ScreenImageText, TheBoxLinesJoinAcrossCells) {
  // A small copy of the configuration box: double top, single sides, separator, bottom.
  const auto frame = TextFrame();
  const uint8_t rows[4][3] = {{0xD5, 0xCD, 0xB8}, {0xB3, ' ', 0xB3}, {0xC3, 0xC4, 0xB4}, {0xC0, 0xC4, 0xD9}};
  constexpr int kInner = 5;
  for (int r = 0; r < 4; ++r) {
    Put(*frame, r, 0, rows[r][0]);
    for (int c = 1; c <= kInner; ++c) Put(*frame, r, c, rows[r][1]);
    Put(*frame, r, kInner + 1, rows[r][2]);
  }
  ScreenImage image;
  RenderScreenImage(*frame, image);
  const int right = (kInner + 1) * 9;  // first pixel column of the right border cell
  // The verticals: the same pixel columns lit on every scan line of rows 0..3 between
  // the top and bottom lines, at the left and at the right.
  const Cell side = CellAt(image, 1, 0, kLightGrey, kBlack);
  int first_lit = -1, last_lit = -1;
  for (int x = 0; x < 9; ++x) {
    if (side.on[0][x]) {
      if (first_lit < 0) first_lit = x;
      last_lit = x;
    }
  }
  ASSERT_GE(first_lit, 0);
  int top_line = -1, bottom_line = -1;
  for (int y = 0; y < 16 && top_line < 0; ++y) {
    if (Pixel(image, 9 + 4, y) == kLightGrey) top_line = y;
  }
  for (int y = 63; y >= 48 && bottom_line < 0; --y) {
    if (Pixel(image, 9 + 4, y) == kLightGrey) bottom_line = y;
  }
  ASSERT_GE(top_line, 0);
  ASSERT_GE(bottom_line, 0);
  for (int y = top_line; y <= bottom_line; ++y) {
    for (int x = first_lit; x <= last_lit; ++x) {
      EXPECT_EQ(Pixel(image, x, y), kLightGrey) << "left side " << x << "," << y;
      EXPECT_EQ(Pixel(image, right + x, y), kLightGrey) << "right side " << x << "," << y;
    }
  }
  // The horizontals: every scan line that the inner cells draw runs unbroken from the
  // left side's stroke to the right side's.
  int lines = 0;
  for (int y = 0; y < 64; ++y) {
    if (Pixel(image, 9 * 3 + 4, y) != kLightGrey) continue;
    ++lines;
    for (int x = first_lit; x <= right + last_lit; ++x) EXPECT_EQ(Pixel(image, x, y), kLightGrey) << x << "," << y;
  }
  EXPECT_EQ(lines, 2 + 1 + 1) << "double top, single separator, single bottom";
}

TEST(ScreenImageText, ColoursComeFromTheAttributeAndThePaletteInForce) {
  const auto frame = TextFrame();
  Put(*frame, 0, 0, 0xDB, 0x1E);  // full block: foreground only
  Put(*frame, 0, 1, ' ', 0x1E);   // blank: background only
  Put(*frame, 0, 2, ' ', 0x70);   // background uses three bits: 7, not 15
  Put(*frame, 0, 3, ' ', 0xF0);
  ScreenImage image;
  RenderScreenImage(*frame, image);
  EXPECT_EQ(Pixel(image, 4, 8), kYellow);
  EXPECT_EQ(Pixel(image, 9 + 4, 8), kBlue);
  EXPECT_EQ(Pixel(image, 18 + 4, 8), kLightGrey);
  EXPECT_EQ(Pixel(image, 27 + 4, 8), kLightGrey);
  // A palette upload in text mode recolours the text.
  frame->palette[14 * 3 + 0] = 0;
  frame->palette[14 * 3 + 1] = 63;
  frame->palette[14 * 3 + 2] = 0;
  RenderScreenImage(*frame, image);
  EXPECT_EQ(Pixel(image, 4, 8), 0xFF00FF00u);
}

TEST(ScreenImageText, TheCursorBlinksAsAnUnderlineEverySixteenRetraces) {
  const auto frame = TextFrame();
  frame->text.SetCursor(0, 12, 0);
  Put(*frame, 12, 0, ' ', 0x0E);
  frame->text.SetCursor(1, 5, 5);  // another page's cursor is not shown
  struct Case {
    uint64_t retrace;
    bool shown;
  };
  for (const Case& c :
       {Case{0, true}, Case{15, true}, Case{16, false}, Case{31, false}, Case{32, true}, Case{1000 * 32 + 17, false}}) {
    frame->retrace = c.retrace;
    ScreenImage image;
    RenderScreenImage(*frame, image);
    for (int y = 0; y < 16; ++y) {
      const bool underline = c.shown && y >= kCursorFirstScanLine && y <= kCursorLastScanLine;
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(Pixel(image, x, 12 * 16 + y), underline ? kYellow : kBlack) << c.retrace << ": " << x << "," << y;
      }
      EXPECT_EQ(Pixel(image, 8, 12 * 16 + y), kBlack) << "ninth column of a blank";
    }
    for (int y = 0; y < 16; ++y) EXPECT_EQ(Pixel(image, 5 * 9 + 3, 5 * 16 + y), kBlack);
  }
}

TEST(ScreenImageText, TheBlinkAttributeHidesTheCharacterEveryThirtyTwoRetraces) {
  const auto frame = TextFrame();
  Put(*frame, 0, 0, 0xDB, 0x87);
  for (const uint64_t retrace : {0u, 31u, 32u, 63u, 64u}) {
    frame->retrace = retrace;
    ScreenImage image;
    RenderScreenImage(*frame, image);
    EXPECT_EQ(Pixel(image, 3, 3), (retrace / 32) % 2 == 0 ? kLightGrey : kBlack) << retrace;
  }
}

}  // namespace
}  // namespace tusk::platform
