#pragma once
// Code page 437, the text screen's character set, as Unicode. The map is read from the
// system, not typed in: glibc's IBM437 converter gives every character, and the Linux
// console's table for the code page (console-data) gives the dingbats the VGA shows at
// the control positions 0x01..0x1F and 0x7F, which a converter keeps as controls.

#include <array>
#include <cstdint>
#include <string>

namespace tusk::platform {

// The console-data table consulted for the control positions.
inline constexpr const char* kConsoleCp437Table = "/usr/share/consoletrans/cp437.sfm.gz";

struct Cp437Map {
  // The character of each byte; 0 where the byte shows as a blank cell or nothing is known.
  std::array<char32_t, 256> unicode{};
  std::string source;  // what the map was read from, for messages
};

// Control characters (C0 and DEL) have no picture of their own in a Unicode font.
constexpr bool IsControlCharacter(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// Every byte through iconv's IBM437 converter; control characters are kept as such.
// False with a reason when the converter cannot be had.
bool ReadCp437FromIconv(Cp437Map& map, std::string& error);

// Fills the bytes that `map` holds as 0 or as a control character from a console
// Unicode table (".sfm": lines "0xNN U+XXXX [U+YYYY...]", '#' comments; the first
// character of a line is taken, and one that is itself a control is not).
bool CompleteCp437FromTable(const std::string& path, Cp437Map& map, std::string& error);

// The map the program uses: built once, on first use. When neither source can be read
// it says so once on stderr and keeps the printable ASCII range, which code page 437
// shares with ASCII; every other byte is then blank.
const Cp437Map& Cp437();

inline char32_t Cp437ToUnicode(uint8_t byte) { return Cp437().unicode[byte]; }

}  // namespace tusk::platform
