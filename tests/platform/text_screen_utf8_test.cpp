/*
 * Checks the UTF-8 encoder, and how the 80 x 25 text console is spelled as UTF-8 rows with each
 * byte turned into its code page 437 character.
 */
#include "platform/text/text_screen_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tusk::platform {
namespace {

TEST(TextScreenUtf8, EncodesOneToFourBytes) {
  struct Case {
    char32_t c;
    std::string utf8;
  };
  for (const Case& k : {Case{U'A', "A"}, Case{U'\u00C7', "\xC3\x87"}, Case{U'\u2552', "\xE2\x95\x92"},
                        Case{U'\U0001F600', "\xF0\x9F\x98\x80"}}) {
    std::string out = "x";
    AppendUtf8(k.c, out);
    EXPECT_EQ(out, "x" + k.utf8) << static_cast<uint32_t>(k.c);
  }
}

TEST(TextScreenUtf8, RowsSpellTheCodePageCharacters) {
  machine::TextConsole text;
  text.Clear();
  // 0x00 comes out as a space, 0x01 as ☺, 0x80 as Ç and 0xFE as ■; the rest of the row stays
  // blank.
  for (const int b : {0xD5, 0xCD, 0xB8, 0x41, 0x00, 0x01, 0x80, 0xFE}) text.Write(static_cast<uint8_t>(b));
  // Page 0, row 24 (the last row); the three bytes written next land there.
  text.SetCursor(0, 24, 0);
  for (const int b : {0xC0, 0xC4, 0xD9}) text.Write(static_cast<uint8_t>(b));
  const std::string row0 = TextRowUtf8(text, 0);
  EXPECT_EQ(row0, "╒═╕A ☺Ç■" + std::string(72, ' '));
  std::string screen;
  RenderTextScreenUtf8(text, screen);
  // Each of the 25 rows is 80 characters followed by a newline, the last row included.
  std::string want = row0 + "\n";
  for (int row = 1; row < 24; ++row) want += std::string(80, ' ') + "\n";
  want += "└─┘" + std::string(77, ' ') + "\n";
  EXPECT_EQ(screen, want);
  // A kept buffer is replaced, not appended to.
  RenderTextScreenUtf8(text, screen);
  EXPECT_EQ(screen, want);
}

}  // namespace
}  // namespace tusk::platform
