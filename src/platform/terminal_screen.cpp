/*
 * Turns a DisplayFrame into terminal cells, then into the escape sequences that bring a terminal
 * to them. Resize fixes the size, where the picture stands and which screen pixels each dot
 * averages. Compose fills wanted_ through ComposeGraphics or ComposeText and notes where the
 * show's cursor goes. Encode compares wanted_ with shown_ and sends only the cells that differ,
 * through MoveTo and SetColours, which track the cursor position and colours the sent bytes leave;
 * it then swaps the two buffers. Resize has to come before the first Compose or Encode: until then
 * wanted_ holds no cells while size_ still says 80 x 24.
 */
#include "platform/terminal_screen.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"
#include "platform/text_screen_utf8.h"
#include "platform/vga_palette.h"

namespace tusk::platform {

namespace {

// Frames are drawn between these two, so a terminal that knows synchronized output
// shows each frame whole; others ignore the unknown mode.
constexpr const char* kBeginUpdate = "\x1b[?2026h";
constexpr const char* kEndUpdate = "\x1b[?2026l";
constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
// Attributes off, cursor home, screen erased.
constexpr const char* kClearScreen = "\x1b[0m\x1b[H\x1b[2J";

// Writes the value in decimal without a stream. Ten digits hold any uint32_t (at most 4294967295),
// and the do-while makes 0 give "0".
void AppendDecimal(uint32_t value, std::string& out) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

// The three decimal channels, red first, that follow 38;2 or 48;2 in a colour sequence: 0x1080FF
// gives 16;128;255.
void AppendRgb(uint32_t rgb, std::string& out) {
  AppendDecimal((rgb >> 16) & 0xFF, out);
  out.push_back(';');
  AppendDecimal((rgb >> 8) & 0xFF, out);
  out.push_back(';');
  AppendDecimal(rgb & 0xFF, out);
}

// Palette entry `index` is three 6-bit bytes, red, green and blue; each is widened to 8 bits by
// Expand6To8 and packed as 0xRRGGBB.
uint32_t PaletteRgb(const PaletteBytes& palette, int index) {
  const auto i = static_cast<size_t>(index) * 3;
  return (uint32_t{Expand6To8(palette[i])} << 16) | (uint32_t{Expand6To8(palette[i + 1])} << 8) |
         uint32_t{Expand6To8(palette[i + 2])};
}

}  // namespace

PictureFit FitPicture(TerminalSize size) {
  PictureFit fit;
  if (size.columns <= 0 || size.rows <= 0) return fit;
  // A dot is a column wide and half a row high, so square: 4:3 is width:height in dots.
  fit.width = std::min(size.columns, size.rows * 2 * 4 / 3);
  // The height is 3/4 of the width rounded to nearest, kept within the rows. It can be odd, which
  // leaves the last cell row without a lower dot.
  fit.height = std::min(size.rows * 2, (fit.width * 3 + 2) / 4);
  if (fit.width <= 0 || fit.height <= 0) return PictureFit{};
  fit.rows = (fit.height + 1) / 2;
  fit.left = (size.columns - fit.width) / 2;
  fit.top = (size.rows - fit.rows) / 2;
  return fit;
}

TextFit FitText(TerminalSize size, int cursor_row) {
  TextFit fit;
  fit.left = std::max(0, (size.columns - kTextColumns) / 2);
  if (size.rows >= kTextRows) {
    fit.top = (size.rows - kTextRows) / 2;
  } else if (size.rows > 0) {
    // A terminal under 25 rows shows the window that ends at the cursor's row where it can. With
    // 10 rows and the cursor on row 20, first_row is clamp(11, 0, 15) = 11, so text rows 11..20
    // show; a cursor on row 3 gives 0.
    fit.first_row = std::clamp(cursor_row - (size.rows - 1), 0, kTextRows - size.rows);
  }
  return fit;
}

void TerminalScreen::Resize(TerminalSize size) {
  // Negative sizes become 0, which leaves no cells and an empty picture fit.
  size_ = TerminalSize{std::clamp(size.columns, 0, kLargestTerminal.columns),
                       std::clamp(size.rows, 0, kLargestTerminal.rows)};
  const auto cells = static_cast<size_t>(size_.columns) * static_cast<size_t>(size_.rows);
  wanted_.assign(cells, TerminalCell{});
  shown_.assign(cells, TerminalCell{});
  // Old contents no longer line up with the new size, so the next Encode clears the screen; the
  // cursor position is unknown after a resize.
  valid_ = false;
  cursor_row_ = -1;
  cursor_column_ = -1;

  // Dot x covers screen columns [x * 320 / width, (x + 1) * 320 / width), at least one.
  fit_ = FitPicture(size_);
  const auto width = static_cast<size_t>(fit_.width);
  const auto height = static_cast<size_t>(fit_.height);
  column_begin_.assign(width, 0);
  column_end_.assign(width, 0);
  row_begin_.assign(height, 0);
  row_end_.assign(height, 0);
  for (int x = 0; x < fit_.width; ++x) {
    // With a 64-dot-wide picture each dot column covers 320/64 = 5 pixels. With more dots than
    // pixels, say 2048, neighbouring dots share a pixel, and the max keeps every range non-empty.
    const int begin = x * kScreenWidth / fit_.width;
    column_begin_[static_cast<size_t>(x)] = begin;
    column_end_[static_cast<size_t>(x)] = std::max(begin + 1, (x + 1) * kScreenWidth / fit_.width);
  }
  for (int y = 0; y < fit_.height; ++y) {
    const int begin = y * kScreenHeight / fit_.height;
    row_begin_[static_cast<size_t>(y)] = begin;
    row_end_[static_cast<size_t>(y)] = std::max(begin + 1, (y + 1) * kScreenHeight / fit_.height);
  }
  // The colours of two dot rows, upper then lower, of one cell row.
  dot_sums_.assign(width * 2, 0);
}

const std::vector<TerminalCell>& TerminalScreen::Compose(const DisplayFrame& frame) {
  // Cells outside the picture or text become blanks with background 0, and the cursor stays hidden
  // unless ComposeText places it. Without this reset, cells left from the other mode would linger.
  std::fill(wanted_.begin(), wanted_.end(), TerminalCell{});
  want_cursor_row_ = -1;
  want_cursor_column_ = 0;
  if (frame.mode == VideoMode::Graphics) {
    ComposeGraphics(frame);
  } else {
    ComposeText(frame);
  }
  return wanted_;
}

void TerminalScreen::ComposeGraphics(const DisplayFrame& frame) {
  // An empty fit draws nothing, which leaves the terminal all blank.
  if (fit_.width == 0) return;
  std::array<uint32_t, 256> rgb{};
  // Each pixel is a palette index, so all 256 entries are converted once per frame.
  for (int i = 0; i < 256; ++i) rgb[static_cast<size_t>(i)] = PaletteRgb(frame.palette, i);

  const auto width = static_cast<size_t>(fit_.width);
  // dot_sums_ holds the colours of two dot rows: the cell row's upper and lower dots.
  for (int cell_row = 0; cell_row < fit_.rows; ++cell_row) {
    for (int half = 0; half < 2; ++half) {
      uint32_t* colours = dot_sums_.data() + static_cast<size_t>(half) * width;
      const int y = cell_row * 2 + half;
      // With an odd picture height, the last cell row's lower dot is black (0).
      if (y >= fit_.height) {
        std::fill(colours, colours + width, 0u);
        continue;
      }
      const int y0 = row_begin_[static_cast<size_t>(y)];
      const int y1 = row_end_[static_cast<size_t>(y)];
      for (size_t x = 0; x < width; ++x) {
        const int x0 = column_begin_[x];
        const int x1 = column_end_[x];
        uint32_t r = 0, g = 0, b = 0;
        for (int sy = y0; sy < y1; ++sy) {
          // frame.pixels holds one index per pixel, row by row, kScreenWidth to a row.
          const uint8_t* row = frame.pixels.data() + sy * kScreenWidth;
          for (int sx = x0; sx < x1; ++sx) {
            const uint32_t c = rgb[row[sx]];
            r += c >> 16;
            g += (c >> 8) & 0xFF;
            b += c & 0xFF;
          }
        }
        const auto n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
        // The rounded average of the covered pixels. For example, red values 10 and 13 with n = 2
        // give (23 + 1) / 2 = 12.
        colours[x] = (((r + n / 2) / n) << 16) | (((g + n / 2) / n) << 8) | ((b + n / 2) / n);
      }
    }
    TerminalCell* cells =
        wanted_.data() + static_cast<size_t>(fit_.top + cell_row) * static_cast<size_t>(size_.columns) +
        static_cast<size_t>(fit_.left);
    for (size_t x = 0; x < width; ++x) {
      const uint32_t upper = dot_sums_[x];
      const uint32_t lower = dot_sums_[width + x];
      // Two equal dots are sent as a blank with that background. Its fg of 0 makes it equal to any
      // other blank of that colour, and it sets no foreground.
      cells[x] = upper == lower ? TerminalCell{U' ', 0, lower} : TerminalCell{kUpperHalfBlock, upper, lower};
    }
  }
}

void TerminalScreen::ComposeText(const DisplayFrame& frame) {
  const TextConsole& text = frame.text;
  const CursorPosition cursor = text.Cursor();
  const TextFit fit = FitText(size_, cursor.row);
  std::array<uint32_t, 16> rgb{};
  for (int i = 0; i < 16; ++i) rgb[static_cast<size_t>(i)] = PaletteRgb(frame.palette, i);
  const Cp437Map& map = Cp437();

  // The rows and columns are cut to what fits right of and below the text's corner, so a terminal
  // under 80 columns loses the right-hand columns.
  const int rows = std::min(kTextRows - fit.first_row, size_.rows - fit.top);
  const int columns = std::min(kTextColumns, size_.columns - fit.left);
  for (int r = 0; r < rows; ++r) {
    TerminalCell* cells = wanted_.data() + static_cast<size_t>(fit.top + r) * static_cast<size_t>(size_.columns) +
                          static_cast<size_t>(fit.left);
    for (int c = 0; c < columns; ++c) {
      const uint8_t attribute = text.AttributeAt(fit.first_row + r, c);
      char32_t character = map.unicode[text.CharAt(fit.first_row + r, c)];
      // Never send a control character: it would act instead of showing.
      if (character == 0 || IsControlCharacter(character)) character = U' ';
      // The background takes only attribute bits 4..6, giving 8 colours; bit 7 picks no background
      // here. The foreground takes the low 4 bits.
      const uint32_t bg = rgb[(attribute >> 4) & 7u];
      cells[c] = character == U' ' ? TerminalCell{U' ', 0, bg} : TerminalCell{character, rgb[attribute & 15u], bg};
    }
  }
  const int row = fit.top + cursor.row - fit.first_row;
  const int column = fit.left + cursor.column;
  // The terminal's cursor is only placed when the show's cursor falls on a visible text cell;
  // otherwise it stays hidden (row -1).
  if (cursor.row >= fit.first_row && row < size_.rows && column < size_.columns && cursor.column < kTextColumns) {
    want_cursor_row_ = row;
    want_cursor_column_ = column;
  }
}

void TerminalScreen::MoveTo(int row, int column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) return;
  // On the same row, moving right uses cursor forward (CSI n C), which is shorter than an absolute
  // move. A step of 1 omits the count, which then defaults to 1. This needs a known column, not
  // -1.
  if (row == cursor_row_ && cursor_column_ >= 0 && column > cursor_column_) {
    out += "\x1b[";
    if (column - cursor_column_ > 1) AppendDecimal(static_cast<uint32_t>(column - cursor_column_), out);
    out.push_back('C');
  } else if (row == 0 && column == 0) {
    out += "\x1b[H";
  } else {
    // An absolute move; the terminal counts rows and columns from 1.
    out += "\x1b[";
    AppendDecimal(static_cast<uint32_t>(row + 1), out);
    out.push_back(';');
    AppendDecimal(static_cast<uint32_t>(column + 1), out);
    out.push_back('H');
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalScreen::SetColours(const TerminalCell& cell, std::string& out) {
  // A blank shows its background only, so its foreground is left as it is.
  const bool set_fg = cell.character != U' ' && fg_ != int64_t{cell.fg};
  // fg_ and bg_ are int64_t so that -1 (unknown) differs from every 32-bit code, which forces the
  // first cell's colours out.
  const bool set_bg = bg_ != int64_t{cell.bg};
  if (!set_fg && !set_bg) return;
  // Both colours go in one SGR sequence, for example ESC[38;2;255;255;255;48;2;0;0;170m.
  out += "\x1b[";
  if (set_fg) {
    out += "38;2;";
    AppendRgb(cell.fg, out);
    fg_ = cell.fg;
  }
  if (set_bg) {
    if (set_fg) out.push_back(';');
    out += "48;2;";
    AppendRgb(cell.bg, out);
    bg_ = cell.bg;
  }
  out.push_back('m');
}

void TerminalScreen::Encode(const DisplayFrame& frame, std::string& out) {
  Compose(frame);
  const bool cells_changed = !valid_ || shown_ != wanted_;
  // The cursor is right when hidden is wanted and it is hidden, or when it is visible at the
  // wanted cell. An unknown state (-1) never counts as right.
  const bool cursor_right =
      want_cursor_row_ < 0 ? cursor_visible_ == 0
                           : cursor_visible_ == 1 && cursor_row_ == want_cursor_row_ && cursor_column_ == want_cursor_column_;
  if (!cells_changed && cursor_right) return;

  out += kBeginUpdate;
  if (cells_changed) {
    // The cursor would wander over the picture while it is drawn.
    if (cursor_visible_ != 0) {
      out += kHideCursor;
      cursor_visible_ = 0;
    }
    // A clear leaves the cursor at home with the attributes reset, so the tracked colours become
    // unknown. Because valid_ is still false in the loop below, every cell is drawn.
    if (!valid_) {
      out += kClearScreen;
      cursor_row_ = 0;
      cursor_column_ = 0;
      fg_ = -1;
      bg_ = -1;
    }
    const int columns = size_.columns;
    for (int row = 0; row < size_.rows; ++row) {
      const size_t base = static_cast<size_t>(row) * static_cast<size_t>(columns);
      for (int column = 0; column < columns; ++column) {
        const TerminalCell& cell = wanted_[base + static_cast<size_t>(column)];
        if (valid_ && cell == shown_[base + static_cast<size_t>(column)]) continue;
        MoveTo(row, column, out);
        SetColours(cell, out);
        AppendUtf8(cell.character, out);
        // Past the last column the terminal waits to wrap: the position is then unknown.
        cursor_column_ = column + 1 < columns ? column + 1 : -1;
        if (cursor_column_ < 0) cursor_row_ = -1;
      }
    }
  }
  // After drawing, the cursor may be anywhere, so it is moved back to the show's cursor before
  // being shown.
  if (want_cursor_row_ >= 0) {
    MoveTo(want_cursor_row_, want_cursor_column_, out);
    if (cursor_visible_ != 1) {
      out += kShowCursor;
      cursor_visible_ = 1;
    }
  } else if (cursor_visible_ != 0) {
    out += kHideCursor;
    cursor_visible_ = 0;
  }
  out += kEndUpdate;
  // Swapping instead of copying leaves wanted_ holding the old cells, which the next Compose
  // overwrites.
  shown_.swap(wanted_);
  valid_ = true;
}

}  // namespace tusk::platform
