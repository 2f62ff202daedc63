/*
 * Turns a DisplayFrame into the escape sequences that draw it on a terminal of any size. Resize
 * fixes where the picture goes and which screen pixels each dot covers, and resets both cell grids
 * so that the next Encode clears the screen and sends every cell. Encode has Compose fill wanted_,
 * with graphics as averaged half-block dots and text as code page 437 characters. It then writes
 * only the cells that differ from shown_, tracking the cursor and the last colours set so that
 * needless moves and colour codes are left out.
 */
#include "platform/terminal/terminal_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "machine/vga_palette.h"
#include "platform/text/cp437.h"
#include "platform/text/text_screen_utf8.h"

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

// Collects digits lowest first, then appends them reversed; the do-while gives "0" for zero, and
// ten places hold the largest uint32_t. Example: 405 collects 5, 0, 4 and appends "405".
void AppendDecimal(uint32_t value, std::string& out) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

// Gives the r;g;b parameters of a 24-bit SGR colour; 0xAA5500 gives "170;85;0".
void AppendRgb(uint32_t rgb, std::string& out) {
  AppendDecimal((rgb >> 16) & 0xFF, out);
  out.push_back(';');
  AppendDecimal((rgb >> 8) & 0xFF, out);
  out.push_back(';');
  AppendDecimal(rgb & 0xFF, out);
}

// The basic colours in the terminal's order (black, red, green, yellow, blue, magenta,
// cyan, white, then the bright ones), as the classic PC colours.
constexpr std::array<uint32_t, 16> kBasicColours = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                                    0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                                    0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
// The levels of the 256-colour palette's 6 x 6 x 6 cube.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Squared RGB distance with equal weights; at most 3 × 255² = 195075, well inside int.
int Distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// Returns the index 0..5 of the closest level. The strict < keeps the lower level on a tie, so
// 115, which is 20 from both 95 and 135, gives index 1.
int NearestCubeLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[static_cast<size_t>(i)] - v) < std::abs(kCubeLevels[static_cast<size_t>(best)] - v))
      best = i;
  }
  return best;
}

// Compares two candidates: the nearest cube entry (16 + 36r + 6g + b) and the nearest grey
// (232..255). The grey wins only when strictly closer. Example: 0x808080 has 128 per channel,
// nearest level 135, so the cube is 0x878787 at index 102, distance 147. The mean 128 gives step
// (128 - 8 + 5) / 10 = 12 and grey 128 at distance 0, so the result is 244.
uint32_t Nearest256(uint32_t rgb) {
  const int r = NearestCubeLevel(static_cast<int>((rgb >> 16) & 0xFF));
  const int g = NearestCubeLevel(static_cast<int>((rgb >> 8) & 0xFF));
  const int b = NearestCubeLevel(static_cast<int>(rgb & 0xFF));
  const auto level = [](int i) { return static_cast<uint32_t>(kCubeLevels[static_cast<size_t>(i)]); };
  const uint32_t cube = (level(r) << 16) | (level(g) << 8) | level(b);
  const uint32_t cube_index = static_cast<uint32_t>(16 + 36 * r + 6 * g + b);
  // The grey ramp: 8, 18, ..., 238.
  const int mean = static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
  // Rounds the mean to the nearest ramp step; the clamp holds means of 243 and above at step 23
  // (grey 238), where 255 would give 25.
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const auto grey_level = static_cast<uint32_t>(8 + 10 * step);
  const uint32_t grey = (grey_level << 16) | (grey_level << 8) | grey_level;
  return Distance(rgb, grey) < Distance(rgb, cube) ? static_cast<uint32_t>(232 + step) : cube_index;
}

// Returns the index 0..15 of the closest basic colour, and the first one wins a tie. Example:
// 0x808080 is 5292 from index 7 (0xAAAAAA) and 5547 from index 8, so it becomes 7.
uint32_t Nearest16(uint32_t rgb) {
  uint32_t best = 0;
  for (uint32_t i = 1; i < kBasicColours.size(); ++i) {
    if (Distance(rgb, kBasicColours[i]) < Distance(rgb, kBasicColours[best])) best = i;
  }
  return best;
}

// Reads bytes 3 × index to 3 × index + 2, each through machine::Expand6To8, packed as 0xRRGGBB.
uint32_t PaletteRgb(const machine::PaletteBytes& palette, int index) {
  const auto i = static_cast<size_t>(index) * 3;
  return (uint32_t{machine::Expand6To8(palette[i])} << 16) | (uint32_t{machine::Expand6To8(palette[i + 1])} << 8) |
         uint32_t{machine::Expand6To8(palette[i + 2])};
}

}  // namespace

// A null value counts as empty. COLORTERM truecolor or 24bit, or a TERM ending in -direct after
// something, gives 24-bit colour. Failing that, a TERM containing 256col, such as xterm-256color,
// gives 256 colours; anything else gives 16.
TerminalColours ColoursFromEnvironment(const char* colorterm, const char* term) {
  const std::string ct = colorterm != nullptr ? colorterm : "";
  const std::string t = term != nullptr ? term : "";
  if (ct == "truecolor" || ct == "24bit" || (t.size() > 7 && t.compare(t.size() - 7, 7, "-direct") == 0)) {
    return TerminalColours::TrueColour;
  }
  if (t.find("256col") != std::string::npos) return TerminalColours::Palette256;
  return TerminalColours::Basic16;
}

// Only exactly 24bit, 256 or 16 are accepted; otherwise it returns false and colours is left
// unchanged.
bool ParseTerminalColours(const std::string& text, TerminalColours& colours) {
  if (text == "24bit") colours = TerminalColours::TrueColour;
  else if (text == "256") colours = TerminalColours::Palette256;
  else if (text == "16") colours = TerminalColours::Basic16;
  else return false;
  return true;
}

// The code means something different for each kind: 0xRRGGBB, a palette index from 16 to 255, or
// 0..15. AppendColour reads it by the same kind, so both must agree.
uint32_t TerminalColourCode(TerminalColours colours, uint32_t rgb) {
  switch (colours) {
    case TerminalColours::TrueColour: return rgb & 0xFFFFFF;
    case TerminalColours::Palette256: return Nearest256(rgb);
    case TerminalColours::Basic16: return Nearest16(rgb);
  }
  return rgb;
}

// Returns the largest 4:3 picture in square dots, centred. Example: 80 × 24 gives width min(80,
// 64) = 64, height min(48, 194 / 4 = 48) = 48, 24 cell rows and left 8. A terminal of 200 × 50
// gives 133 × 100 at left 33.
PictureFit FitPicture(TerminalSize size) {
  PictureFit fit;
  if (size.columns <= 0 || size.rows <= 0) return fit;
  // A dot is a column wide and half a row high, so square: 4:3 is width:height in dots.
  fit.width = std::min(size.columns, size.rows * 2 * 4 / 3);
  fit.height = std::min(size.rows * 2, (fit.width * 3 + 2) / 4);
  if (fit.width <= 0 || fit.height <= 0) return PictureFit{};
  // An odd height leaves the last cell row only an upper dot; ComposeGraphics makes the lower one
  // black.
  fit.rows = (fit.height + 1) / 2;
  fit.left = (size.columns - fit.width) / 2;
  fit.top = (size.rows - fit.rows) / 2;
  return fit;
}

// Left 0 on a narrow terminal, and ComposeText cuts the right side. When not all text rows fit,
// first_row scrolls so that the cursor's row is the lowest one shown, within 0..kTextRows - rows.
// Example: with 20 rows and the cursor on row 5, 5 - 19 clamps to 0 and the top rows show.
TextFit FitText(TerminalSize size, int cursor_row) {
  TextFit fit;
  fit.left = std::max(0, (size.columns - machine::kTextColumns) / 2);
  if (size.rows >= machine::kTextRows) {
    fit.top = (size.rows - machine::kTextRows) / 2;
  } else if (size.rows > 0) {
    fit.first_row = std::clamp(cursor_row - (size.rows - 1), 0, machine::kTextRows - size.rows);
  }
  return fit;
}

// Both grids are reset and valid_ is cleared, so the next Encode redraws everything. The cursor
// position becomes unknown (-1), which forces the next MoveTo to use the absolute form.
void TerminalScreen::Resize(TerminalSize size) {
  size_ = TerminalSize{std::clamp(size.columns, 0, kLargestTerminal.columns),
                       std::clamp(size.rows, 0, kLargestTerminal.rows)};
  const auto cells = static_cast<size_t>(size_.columns) * static_cast<size_t>(size_.rows);
  wanted_.assign(cells, TerminalCell{});
  shown_.assign(cells, TerminalCell{});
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
  // Example: 133 dots wide gives dot 0 the pixels [0, 2), dot 1 [2, 4) and dot 2 [4, 7). The max
  // matters only with more dots than pixels, where a span would otherwise be empty.
  for (int x = 0; x < fit_.width; ++x) {
    const int begin = x * machine::kScreenWidth / fit_.width;
    column_begin_[static_cast<size_t>(x)] = begin;
    column_end_[static_cast<size_t>(x)] = std::max(begin + 1, (x + 1) * machine::kScreenWidth / fit_.width);
  }
  for (int y = 0; y < fit_.height; ++y) {
    const int begin = y * machine::kScreenHeight / fit_.height;
    row_begin_[static_cast<size_t>(y)] = begin;
    row_end_[static_cast<size_t>(y)] = std::max(begin + 1, (y + 1) * machine::kScreenHeight / fit_.height);
  }
  dot_sums_.assign(width * 2, 0);
}

// Every cell starts as a black blank, so the margins are black, and the cursor starts hidden (row
// -1) unless ComposeText places it.
const std::vector<TerminalCell>& TerminalScreen::Compose(const machine::DisplayFrame& frame) {
  // Outside the picture the terminal shows black, in its own kind of colour.
  std::fill(wanted_.begin(), wanted_.end(), TerminalCell{U' ', 0, TerminalColourCode(colours_, 0x000000)});
  want_cursor_row_ = -1;
  want_cursor_column_ = 0;
  if (frame.mode == machine::VideoMode::Graphics) {
    ComposeGraphics(frame);
  } else {
    ComposeText(frame);
  }
  return wanted_;
}

// For each cell row, both dot rows are averaged into dot_sums_ through a 256-colour table built
// once per frame. Each column then becomes a cell with the upper dot as foreground and the lower
// dot as background.
void TerminalScreen::ComposeGraphics(const machine::DisplayFrame& frame) {
  if (fit_.width == 0) return;
  std::array<uint32_t, 256> rgb{};
  for (int i = 0; i < 256; ++i) rgb[static_cast<size_t>(i)] = PaletteRgb(frame.palette, i);

  const auto width = static_cast<size_t>(fit_.width);
  // dot_sums_ holds the colours of two dot rows: the cell row's upper and lower dots.
  for (int cell_row = 0; cell_row < fit_.rows; ++cell_row) {
    for (int half = 0; half < 2; ++half) {
      uint32_t* colours = dot_sums_.data() + static_cast<size_t>(half) * width;
      const int y = cell_row * 2 + half;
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
          const uint8_t* row = frame.pixels.data() + sy * machine::kScreenWidth;
          for (int sx = x0; sx < x1; ++sx) {
            const uint32_t c = rgb[row[sx]];
            r += c >> 16;
            g += (c >> 8) & 0xFF;
            b += c & 0xFF;
          }
        }
        // Adding n / 2 rounds to the nearest value: six pixels whose red sums to 1000 give 1003 /
        // 6 = 167.
        const auto n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
        colours[x] = (((r + n / 2) / n) << 16) | (((g + n / 2) / n) << 8) | ((b + n / 2) / n);
      }
    }
    TerminalCell* cells = wanted_.data() +
                          static_cast<size_t>(fit_.top + cell_row) * static_cast<size_t>(size_.columns) +
                          static_cast<size_t>(fit_.left);
    for (size_t x = 0; x < width; ++x) {
      const uint32_t upper = TerminalColourCode(colours_, dot_sums_[x]);
      const uint32_t lower = TerminalColourCode(colours_, dot_sums_[width + x]);
      // The test is on converted codes, so dots that land on one terminal colour make a plain
      // blank with no foreground to send.
      cells[x] = upper == lower ? TerminalCell{U' ', 0, lower} : TerminalCell{kUpperHalfBlock, upper, lower};
    }
  }
}

// Colours come from the first 16 palette entries, converted once. The low four attribute bits pick
// the foreground and bits 4..6 the background, and bit 7 is unused. Example: 0x1E is 14 on 1.
void TerminalScreen::ComposeText(const machine::DisplayFrame& frame) {
  const machine::TextConsole& text = frame.text;
  const machine::CursorPosition cursor = text.Cursor();
  const TextFit fit = FitText(size_, cursor.row);
  std::array<uint32_t, 16> rgb{};
  for (int i = 0; i < 16; ++i) rgb[static_cast<size_t>(i)] = TerminalColourCode(colours_, PaletteRgb(frame.palette, i));
  const Cp437Map& map = Cp437();

  const int rows = std::min(machine::kTextRows - fit.first_row, size_.rows - fit.top);
  const int columns = std::min(machine::kTextColumns, size_.columns - fit.left);
  for (int r = 0; r < rows; ++r) {
    TerminalCell* cells = wanted_.data() + static_cast<size_t>(fit.top + r) * static_cast<size_t>(size_.columns) +
                          static_cast<size_t>(fit.left);
    for (int c = 0; c < columns; ++c) {
      const uint8_t attribute = text.AttributeAt(fit.first_row + r, c);
      char32_t character = map.unicode[text.CharAt(fit.first_row + r, c)];
      // Never send a control character: it would act instead of showing.
      if (character == 0 || IsControlCharacter(character)) character = U' ';
      const uint32_t bg = rgb[(attribute >> 4) & 7u];
      cells[c] = character == U' ' ? TerminalCell{U' ', 0, bg} : TerminalCell{character, rgb[attribute & 15u], bg};
    }
  }
  // The cursor is shown only when its row is among those shown and its cell lies on the terminal;
  // otherwise it stays hidden.
  const int row = fit.top + cursor.row - fit.first_row;
  const int column = fit.left + cursor.column;
  if (cursor.row >= fit.first_row && row < size_.rows && column < size_.columns &&
      cursor.column < machine::kTextColumns) {
    want_cursor_row_ = row;
    want_cursor_column_ = column;
  }
}

// Moves use 1-based CSI positions in the shortest form tracked. From (3, 10) to (3, 14) it sends
// ESC [4C, and to (5, 0) ESC [6;1H. An unknown position (-1) always takes the absolute form.
void TerminalScreen::MoveTo(int row, int column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) return;
  if (row == cursor_row_ && cursor_column_ >= 0 && column > cursor_column_) {
    out += "\x1b[";
    if (column - cursor_column_ > 1) AppendDecimal(static_cast<uint32_t>(column - cursor_column_), out);
    out.push_back('C');
  } else if (row == 0 && column == 0) {
    out += "\x1b[H";
  } else {
    out += "\x1b[";
    AppendDecimal(static_cast<uint32_t>(row + 1), out);
    out.push_back(';');
    AppendDecimal(static_cast<uint32_t>(column + 1), out);
    out.push_back('H');
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

// Appends only the parameters; the caller adds ESC [ and m. With basic colours, code 3 as
// foreground gives 33, and code 9 as background gives 90 + 10 + 1 = 101.
void TerminalScreen::AppendColour(bool background, uint32_t code, std::string& out) const {
  switch (colours_) {
    case TerminalColours::TrueColour:
      out += background ? "48;2;" : "38;2;";
      AppendRgb(code, out);
      break;
    case TerminalColours::Palette256:
      out += background ? "48;5;" : "38;5;";
      AppendDecimal(code, out);
      break;
    case TerminalColours::Basic16:
      // 30..37 and 90..97 (foreground), 40..47 and 100..107 (background).
      AppendDecimal((code < 8 ? 30 : 90) + (background ? 10 : 0) + code % 8, out);
      break;
  }
}

// One SGR carries whatever changed, joined by ';'. fg_ and bg_ are int64_t so that -1, set after a
// clear, differs from every code and forces the next colour out.
void TerminalScreen::SetColours(const TerminalCell& cell, std::string& out) {
  // A blank shows its background only, so its foreground is left as it is.
  const bool set_fg = cell.character != U' ' && fg_ != int64_t{cell.fg};
  const bool set_bg = bg_ != int64_t{cell.bg};
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) {
    AppendColour(false, cell.fg, out);
    fg_ = cell.fg;
  }
  if (set_bg) {
    if (set_fg) out.push_back(';');
    AppendColour(true, cell.bg, out);
    bg_ = cell.bg;
  }
  out.push_back('m');
}

void TerminalScreen::Encode(const machine::DisplayFrame& frame, std::string& out) {
  Compose(frame);
  const bool cells_changed = !valid_ || shown_ != wanted_;
  // With no cursor wanted it must already be hidden; otherwise it must be visible at the wanted
  // cell.
  const bool cursor_right = want_cursor_row_ < 0 ? cursor_visible_ == 0
                                                 : cursor_visible_ == 1 && cursor_row_ == want_cursor_row_ &&
                                                       cursor_column_ == want_cursor_column_;
  if (!cells_changed && cursor_right) return;

  out += kBeginUpdate;
  if (cells_changed) {
    // The cursor would wander over the picture while it is drawn.
    if (cursor_visible_ != 0) {
      out += kHideCursor;
      cursor_visible_ = 0;
    }
    // After a clear the attributes are reset and the cursor is home, so the colour caches become
    // unknown.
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
        // Unchanged cells are skipped, so a small change sends only those cells and the moves to
        // reach them.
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
  // shown_ now matches the terminal; the old cells left in wanted_ are overwritten whole by the
  // next Compose.
  shown_.swap(wanted_);
  valid_ = true;
}

}  // namespace tusk::platform
