/*
 * Turns the text console's cells into UTF-8 text. Each cell's code is looked up in the code page
 * 437 map, a zero entry becomes a space, and the code point is encoded in one to four bytes. Rows
 * are appended to a caller's string, so the whole-screen render reuses its buffer.
 */
#include "platform/text/text_screen_utf8.h"

#include "platform/text/cp437.h"

namespace tusk::platform {

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendTextRowUtf8(const machine::TextConsole& text, int row, std::string& out) {
  const Cp437Map& map = Cp437();
  for (int column = 0; column < machine::kTextColumns; ++column) {
    const char32_t c = map.unicode[text.CharAt(row, column)];
    AppendUtf8(c == 0 ? U' ' : c, out);
  }
}

void RenderTextScreenUtf8(const machine::TextConsole& text, std::string& out) {
  out.clear();
  for (int row = 0; row < machine::kTextRows; ++row) {
    AppendTextRowUtf8(text, row, out);
    out.push_back('\n');
  }
}

std::string TextRowUtf8(const machine::TextConsole& text, int row) {
  std::string out;
  AppendTextRowUtf8(text, row, out);
  return out;
}

}  // namespace tusk::platform
