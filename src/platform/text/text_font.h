#pragma once
// The 8 x 16 glyphs of the text screen, by code page 437 byte. They come from a font
// package of the system, looked up through the code page's Unicode map, so a font in
// any order (or a Unicode font) serves: console-data's VGA font first, GNU Unifont if
// that is missing, blank glyphs if neither can be read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/screen_image.h"
#include "platform/text/cp437.h"

namespace tusk::platform {

using machine::GlyphRows;
using machine::GlyphTable;
using machine::kGlyphHeight;
using machine::kGlyphWidth;

inline constexpr const char* kConsoleDataFont = "/usr/share/consolefonts/default8x16.psf.gz";
inline constexpr const char* kUnifontHex = "/usr/share/unifont/unifont.hex";

struct TextFont {
  GlyphTable glyphs{};
  // Bytes with a character in the map that the font has no glyph for (shown blank).
  int missing = 0;
  std::string source;  // the font file, empty for the blank font
};

// A PC screen font (PSF 1 or 2, gzip or plain), 8 x 16, with its Unicode table. The
// table tells which glyph shows which character, so the font's order is checked, not
// assumed; a font without a table is refused.
bool LoadPsfFont(const std::string& path, const Cp437Map& map, TextFont& font, std::string& error);

// GNU Unifont's ".hex" form (gzip or plain): "XXXX:" and 32 hex digits a glyph.
bool LoadUnifontHex(const std::string& path, const Cp437Map& map, TextFont& font, std::string& error);

// Tries the files in turn (".hex" or ".hex.gz": Unifont, otherwise PSF). The first
// that has every character of the map wins; failing that, the loadable one with the
// fewest missing glyphs. False (and `font` blank) when none loads; `errors` then
// says why, one reason per file, separated by "; ".
bool LoadTextFont(const std::vector<std::string>& paths, const Cp437Map& map, TextFont& font, std::string& errors);

// The font the text screen is drawn with: loaded once, on first use, from
// kConsoleDataFont, else kUnifontHex. A font missing or incomplete is reported in one
// line on stderr; the screen then shows blank cells where glyphs are missing.
const TextFont& Cp437Font();

}  // namespace tusk::platform
