/*
 * Keeps the text cells and a cursor for each page. Write moves the active page's cursor and calls
 * LineFeed, which scrolls the cells when the cursor is on the bottom row.
 */
#include "machine/text_console.h"

#include <algorithm>
#include <cstring>

namespace tusk::machine {

void TextConsole::Clear() {
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = kDefaultTextAttribute;
  }
  cursors.fill(CursorPosition{});
  active_page = 0;
}

void TextConsole::LineFeed() {
  CursorPosition& cursor = cursors[active_page];
  if (cursor.row + 1 < kTextRows) {
    ++cursor.row;
    return;
  }
  // On the last row the screen scrolls: every row moves up 160 bytes and the bottom row is
  // blanked, while the cursor's row is left as it is.
  constexpr size_t kRowBytes = kTextColumns * 2;
  std::memmove(cells.data(), cells.data() + kRowBytes, cells.size() - kRowBytes);
  for (size_t i = cells.size() - kRowBytes; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = kDefaultTextAttribute;
  }
}

void TextConsole::Write(uint8_t byte) {
  CursorPosition& cursor = cursors[active_page];
  switch (byte) {
    case 0x0D: cursor.column = 0; return;
    case 0x0A: LineFeed(); return;
    default: break;
  }
  // Only the character byte is written, so the cell keeps its attribute; row 2, column 5 is byte
  // 330.
  const size_t at = static_cast<size_t>((cursor.row * kTextColumns + cursor.column) * 2);
  cells[at] = byte;
  if (cursor.column + 1 < kTextColumns) {
    ++cursor.column;
  } else {
    // Teletype output wraps to the start of the next line.
    cursor.column = 0;
    LineFeed();
  }
}

void TextConsole::SetCursor(int page, int row, int column) {
  // The range is checked before the casts, so row and column always fit the uint8_t fields.
  if (page < 0 || page >= kTextPages || row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns) {
    return;
  }
  cursors[static_cast<size_t>(page)] = {static_cast<uint8_t>(row), static_cast<uint8_t>(column)};
}

}  // namespace tusk::machine
