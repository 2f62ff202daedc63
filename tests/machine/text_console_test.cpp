/*
 * Tests for TextConsole: Clear blanks the cells and homes the cursors, Write moves the cursor like
 * a teletype, scrolls at the bottom and wraps at the right edge, and each page keeps its own
 * cursor. The Row and Print helpers turn rows and strings into text a test can compare.
 */
#include "machine/text_console.h"

#include <gtest/gtest.h>

#include <string>

namespace tusk::machine {
namespace {

// Reads all kTextColumns cells of the row through CharAt and trims trailing blanks, so a cleared
// row reads "" and a row holding "abc" reads "abc".
std::string Row(const TextConsole& text, int row) {
  std::string s;
  for (int c = 0; c < kTextColumns; ++c) s.push_back(static_cast<char>(text.CharAt(row, c)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void Print(TextConsole& text, const std::string& bytes) {
  for (const char c : bytes) text.Write(static_cast<uint8_t>(c));
}

TEST(TextConsole, ClearBlanksEveryCellAndHomesEveryCursor) {
  TextConsole text;
  text.Clear();
  Print(text, "hello\r\nworld");
  text.SetCursor(2, 7, 9);
  text.Clear();
  for (int r = 0; r < kTextRows; ++r) {
    for (int c = 0; c < kTextColumns; ++c) {
      ASSERT_EQ(text.CharAt(r, c), ' ');
      ASSERT_EQ(text.AttributeAt(r, c), kDefaultTextAttribute);
    }
  }
  // Every page's cursor is homed, not only the active page's.
  for (const CursorPosition& cursor : text.cursors) EXPECT_EQ(cursor, (CursorPosition{0, 0}));
  EXPECT_EQ(text.active_page, 0);
}

TEST(TextConsole, CarriageReturnAndLineFeedMoveTheCursorAsATeletype) {
  TextConsole text;
  text.Clear();
  Print(text, "Waiting....");
  // "Waiting...." is 11 bytes, so the cursor stands in column 11 of row 0.
  EXPECT_EQ(text.Cursor(), (CursorPosition{0, 11}));
  // LF first, then CR: the next text starts at the left margin of the line below.
  Print(text, "\n\rGO!\r\nPress");
  EXPECT_EQ(Row(text, 0), "Waiting....");
  EXPECT_EQ(Row(text, 1), "GO!");
  EXPECT_EQ(Row(text, 2), "Press");
  // "\n\r" leaves the cursor at (1, 0); "GO!\r\n" moves it to (2, 0); the 5 bytes of "Press" end
  // it at (2, 5).
  EXPECT_EQ(text.Cursor(), (CursorPosition{2, 5}));
  // A lone LF keeps the column.
  Print(text, "\nX");
  EXPECT_EQ(text.CharAt(3, 5), 'X');
}

TEST(TextConsole, LineFeedOnTheLastRowScrollsTheScreenUp) {
  TextConsole text;
  text.Clear();
  for (int i = 0; i < kTextRows; ++i) Print(text, "line " + std::to_string(i) + "\r\n");
  // 25 line ends from row 0: the last one scrolled once.
  EXPECT_EQ(Row(text, 0), "line 1");
  EXPECT_EQ(Row(text, 23), "line 24");
  EXPECT_EQ(Row(text, 24), "");
  EXPECT_EQ(text.Cursor(), (CursorPosition{24, 0}));
}

TEST(TextConsole, WritingInTheLastColumnWrapsToTheNextLine) {
  TextConsole text;
  text.Clear();
  // 81 bytes: the first 80 fill row 0 and the 81st wraps to (1, 0).
  Print(text, std::string(80, 'a') + "b");
  EXPECT_EQ(Row(text, 0), std::string(80, 'a'));
  EXPECT_EQ(Row(text, 1), "b");
}

TEST(TextConsole, CursorPlacementIsPerPageAndWritesFollowTheShownPage) {
  TextConsole text;
  text.Clear();
  Print(text, "abc\r\ndef\r\n");
  text.SetCursor(1, 4, 0);
  EXPECT_EQ(text.Cursor(), (CursorPosition{2, 0})) << "page 1 does not move page 0's cursor";
  text.SetCursor(0, 1, 1);
  Print(text, "XY");
  // Page 0's cursor at (1, 1) falls on the 'e' of "def", so "XY" overwrites "ef", leaving the
  // cursor at (1, 3).
  EXPECT_EQ(Row(text, 1), "dXY");
  EXPECT_EQ(text.cursors[1], (CursorPosition{4, 0}));
  // Out-of-range calls are ignored and leave the cursor at (1, 3).
  text.SetCursor(9, 1, 1);   // no such page
  text.SetCursor(0, 25, 0);  // no such row
  EXPECT_EQ(text.Cursor(), (CursorPosition{1, 3}));
}

}  // namespace
}  // namespace tusk::machine
