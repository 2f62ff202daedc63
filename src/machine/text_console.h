#pragma once
// The 80 x 25 colour text screen: character cells, a cursor per display page, and the
// teletype output that the console's string service writes through.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tusk::machine {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextPages = 8;
// Light grey on black: what the text-mode switch leaves in every cell.
inline constexpr uint8_t kDefaultTextAttribute = 0x07;

struct CursorPosition {
  uint8_t row = 0;
  uint8_t column = 0;
  bool operator==(const CursorPosition&) const = default;
};

struct TextConsole {
  // Cells of the shown page 0, row by row: character byte, then attribute byte.
  std::array<uint8_t, kTextColumns * kTextRows * 2> cells{};
  std::array<CursorPosition, kTextPages> cursors{};
  uint8_t active_page = 0;

  // Every cell blank in the default attribute, every cursor at row 0, column 0, page 0 shown.
  void Clear();
  // One byte at the active page's cursor: CR to column 0, LF one row down (scrolling
  // the screen up from the last row), anything else written as a character.
  void Write(uint8_t byte);
  // The video BIOS's cursor placement; a page or position out of range is ignored.
  void SetCursor(int page, int row, int column);

  uint8_t CharAt(int row, int column) const { return cells[static_cast<size_t>((row * kTextColumns + column) * 2)]; }
  uint8_t AttributeAt(int row, int column) const {
    return cells[static_cast<size_t>((row * kTextColumns + column) * 2 + 1)];
  }
  CursorPosition Cursor() const { return cursors[active_page]; }

 private:
  void LineFeed();
};

}  // namespace tusk::machine
