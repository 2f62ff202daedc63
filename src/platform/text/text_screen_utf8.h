#pragma once
// The text screen as UTF-8 text, for displays that show characters rather than
// pixels (a terminal) and for tests: each code page 437 byte becomes its Unicode
// character, cells with no character become blanks.

#include <string>

#include "machine/text_console.h"

namespace tusk::platform {

// Appends one character as UTF-8.
void AppendUtf8(char32_t character, std::string& out);

// Appends row `row` (0..24) of the shown page: 80 characters, trailing blanks kept.
void AppendTextRowUtf8(const machine::TextConsole& text, int row, std::string& out);

// Replaces `out` with the whole screen: 25 rows, each followed by '\n'. A caller that
// keeps `out` between frames allocates only once.
void RenderTextScreenUtf8(const machine::TextConsole& text, std::string& out);

// One row as a new string (tests, one-off uses).
std::string TextRowUtf8(const machine::TextConsole& text, int row);

}  // namespace tusk::platform
