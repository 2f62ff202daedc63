#pragma once
// What a terminal shows of a DisplayFrame, and the bytes that bring a terminal there.
//
// Graphics become half-block cells: each cell is two dots, the upper one
// the foreground of U+2580 (upper half block), the lower one its background. The
// picture is fitted to the terminal at 4:3, taking a cell as twice as tall as wide (so
// a dot is square), and centred; each dot is the average colour of the screen pixels
// it covers. The text screen becomes real text: each code page 437 byte its Unicode
// character, in the colours of its attribute, with the terminal's own cursor placed
// where the show's cursor stands.
//
// Colours go out in the terminal's own kind: 24-bit colour, else the nearest of the
// 256-colour palette's 6 x 6 x 6 cube and grey ramp, else the 16 basic colours. With
// so few, the nearest alone would turn most of a picture's colours grey: a picture's
// dots are dithered between the two basic colours that mix nearest to theirs, in a
// fixed 4 x 4 pattern (so that a still picture stays still and only what changes is
// sent again); the text screen's 16 colours are the basic ones already.
//
// TerminalScreen remembers what the terminal shows, so that each frame is sent as the
// cells that changed only, with as few cursor moves and colour changes as it takes.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/display.h"

namespace tusk::platform {

enum class TerminalColours : uint8_t { TrueColour, Palette256, Basic16 };

// The colours a terminal has, from its COLORTERM and TERM (either may be null):
// COLORTERM truecolor or 24bit, or a TERM ending in -direct, means 24-bit colour; a
// TERM naming 256 colours means the 256-colour palette; anything else the 16 basic
// colours.
TerminalColours ColoursFromEnvironment(const char* colorterm, const char* term);
// "24bit", "256" or "16" (as --colors takes them); false for anything else.
bool ParseTerminalColours(const std::string& text, TerminalColours& colours);

// The colour code a terminal of `colours` is sent for 0xRRGGBB: the colour itself, or
// the index of the nearest palette entry (256: 16..255; 16: 0..15, the basic colours
// in the terminal's order, bright ones from 8).
uint32_t TerminalColourCode(TerminalColours colours, uint32_t rgb);

// The basic colour (0..15) a picture's dot of 0xRRGGBB is sent as at dot column `x`
// and dot row `y` of the picture, dithered as the file comment says. Over each 4 x 4
// block of dots a colour gives the mix of its two basic colours nearest to it; a
// basic colour itself gives just that colour.
class BasicColourDither {
 public:
  uint32_t Code(uint32_t rgb, int x, int y);

 private:
  // For each colour in 6 bits a channel: its two basic colours and how many of 16
  // dots take the second; 0 where not worked out yet.
  std::vector<uint16_t> mixes_;
};

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  bool operator==(const TerminalSize&) const = default;
};

// The most of a terminal that is drawn in. A terminal may claim up to 65535 x 65535
// cells; past this the picture is already far finer than the screen's pixels, and the
// show is drawn in this part of it rather than in billions of cells.
inline constexpr TerminalSize kLargestTerminal{2048, 1024};

// Where the graphics picture stands: `left`/`top` in cells, `width` x `height` dots
// (one dot a column, two a row), `rows` cells high.
struct PictureFit {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int rows = 0;
  bool operator==(const PictureFit&) const = default;
};
PictureFit FitPicture(TerminalSize size);

// Where the 80 x 25 text screen stands: terminal cell (top + r, left + c) shows text
// row first_row + r, column c. Centred when the terminal is large enough; a smaller
// terminal shows the left columns and the rows around the cursor.
struct TextFit {
  int left = 0;
  int top = 0;
  int first_row = 0;
  bool operator==(const TextFit&) const = default;
};
TextFit FitText(TerminalSize size, int cursor_row);

inline constexpr char32_t kUpperHalfBlock = U'\u2580';

struct TerminalCell {
  char32_t character = U' ';
  uint32_t fg = 0;  // colour codes (TerminalColourCode); fg 0 for a blank, whose
  uint32_t bg = 0;  // foreground never shows
  bool operator==(const TerminalCell&) const = default;
};

class TerminalScreen {
 public:
  explicit TerminalScreen(TerminalColours colours = TerminalColours::TrueColour) : colours_(colours) {}
  TerminalColours Colours() const { return colours_; }

  // Sets the terminal's size (at most kLargestTerminal is used); the next Encode
  // redraws every cell.
  void Resize(TerminalSize size);
  TerminalSize Size() const { return size_; }
  // Forgets what the terminal shows (after it was cleared or disturbed): the next
  // Encode clears it and redraws every cell.
  void Invalidate() { valid_ = false; }

  // Appends to `out` the bytes that turn what the terminal shows into `frame`. Nothing
  // is appended when nothing changed.
  void Encode(const machine::DisplayFrame& frame, std::string& out);

  // The cells `frame` becomes at this size, row by row (tests, benchmarks).
  const std::vector<TerminalCell>& Compose(const machine::DisplayFrame& frame);

 private:
  void ComposeGraphics(const machine::DisplayFrame& frame);
  void ComposeText(const machine::DisplayFrame& frame);
  void MoveTo(int row, int column, std::string& out);
  void SetColours(const TerminalCell& cell, std::string& out);
  void AppendColour(bool background, uint32_t code, std::string& out) const;

  TerminalColours colours_;
  BasicColourDither dither_;
  TerminalSize size_{};
  std::vector<TerminalCell> wanted_;
  std::vector<TerminalCell> shown_;
  bool valid_ = false;
  // The picture's sampling: the screen pixels each dot column and row covers.
  PictureFit fit_{};
  std::vector<int> column_begin_, column_end_, row_begin_, row_end_;
  std::vector<uint32_t> dot_sums_;  // r, g, b sums and pixel counts of one dot row
  // The terminal's state as the bytes sent so far leave it; -1 where unknown.
  int cursor_row_ = -1;
  int cursor_column_ = -1;
  int64_t fg_ = -1;
  int64_t bg_ = -1;
  int cursor_visible_ = -1;
  // Where the show's cursor wants the terminal's cursor; row -1 hides it.
  int want_cursor_row_ = -1;
  int want_cursor_column_ = 0;
};

}  // namespace tusk::platform
