/*
 * Checks how text-mode fonts are loaded into 256 code-page glyphs of 16 rows each. PSF 1 and PSF 2
 * files are matched to bytes through their Unicode tables, Unifont hex lines are matched by their
 * character, and LoadTextFont walks a list of candidates and keeps the most complete. The test
 * fonts are built in memory with their glyph order reversed against their tables, so a pass proves
 * the table decided the match and not the position. The last tests load the installed console font
 * and Unifont and check the glyphs that box drawing needs, and the font the program itself uses.
 */
#include "platform/text/text_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/gzip_file.h"
#include "support/test_support.h"

namespace tusk::platform {
namespace {

// Every load here uses the code page 437 map; its unicode array gives each byte's character, and
// entries of 0 are left out of the tables built below.
const Cp437Map& Map() { return Cp437(); }

// A PSF 1 font of 256 glyphs whose glyph g is filled with the byte g, listed in its
// Unicode table as the character of byte 255 - g: the table, not the order, decides.
std::vector<uint8_t> ReversedPsf1(uint8_t mode = 0x02, uint8_t height = 16) {
  // The PSF 1 magic, then the mode (0x02 asks for a Unicode table, 0x00 leaves it out) and the
  // glyph height; each glyph follows as height bytes, one per row.
  std::vector<uint8_t> f = {0x36, 0x04, mode, height};
  for (int g = 0; g < 256; ++g) f.insert(f.end(), height, static_cast<uint8_t>(g));
  for (int g = 0; g < 256; ++g) {
    // Glyph g is listed as the character of byte 255 - g, so byte 1's character lands on glyph
    // 254, whose rows are all 0xFE.
    const char32_t c = Map().unicode[static_cast<size_t>(255 - g)];
    if (c != 0) {
      // Each table entry is a little-endian 16-bit code point.
      f.push_back(static_cast<uint8_t>(c & 0xFF));
      f.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (g == 7) {  // a sequence entry, which is not a character of its own
      for (const uint16_t v : {uint16_t{0xFFFE}, uint16_t{0x0041}, uint16_t{0x0301}}) {
        f.push_back(static_cast<uint8_t>(v & 0xFF));
        f.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
    // 0xFFFF ends each glyph's list, even an empty one, so the loader stays in step with the glyph
    // count.
    f.push_back(0xFF);
    f.push_back(0xFF);
  }
  return f;
}

void PutLe32(std::vector<uint8_t>& f, uint32_t v) {
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes one, two or three bytes, which is enough for every code page 437 character, since all of
// them lie below U+10000.
void PutUtf8(std::vector<uint8_t>& f, char32_t c) {
  if (c < 0x80) {
    f.push_back(static_cast<uint8_t>(c));
  } else if (c < 0x800) {
    f.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
    f.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
  } else {
    f.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
    f.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    f.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
  }
}

// The same as a PSF 2 font with a UTF-8 table, glyphs 300 strong.
std::vector<uint8_t> ReversedPsf2() {
  constexpr uint32_t kGlyphs = 300;
  // The PSF 2 magic, then version 0, a 32-byte header, flags 1 (a Unicode table follows), 300
  // glyphs of 16 bytes each, 16 rows high and 8 wide.
  std::vector<uint8_t> f = {0x72, 0xB5, 0x4A, 0x86};
  for (const uint32_t v : {0u, 32u, 1u, kGlyphs, 16u, 16u, 8u}) PutLe32(f, v);
  for (uint32_t g = 0; g < kGlyphs; ++g) f.insert(f.end(), 16, static_cast<uint8_t>(g));
  for (uint32_t g = 0; g < kGlyphs; ++g) {
    // Glyphs 256 to 299 carry no character, so the loader has to cope with more glyphs than the
    // code page has bytes.
    if (g < 256) {
      const char32_t c = Map().unicode[255 - g];
      if (c != 0) PutUtf8(f, c);
    }
    // 0xFE opens a sequence (e plus a combining acute) that must not claim a byte; 0xFF ends each
    // glyph's list.
    if (g == 3) {
      f.push_back(0xFE);
      PutUtf8(f, U'e');
      PutUtf8(f, U'\u0301');
    }
    f.push_back(0xFF);
  }
  return f;
}

void ExpectReversed(const TextFont& font) {
  // missing counts the bytes 1 to 255 left without a glyph.
  EXPECT_EQ(font.missing, 0);
  // Byte b's character sits on glyph 255 - b, which is filled with 255 - b: byte 200 gets rows of
  // 55.
  for (int b = 1; b < 256; ++b) {
    const uint8_t want = static_cast<uint8_t>(255 - b);
    for (const uint8_t row : font.glyphs[static_cast<size_t>(b)]) ASSERT_EQ(row, want) << b;
  }
  // Byte 0 has no entry in either table, so it must come out blank.
  for (const uint8_t row : font.glyphs[0]) EXPECT_EQ(row, 0) << "byte 0 is blank";
}

TEST(TextFont, Psf1AndPsf2GlyphsAreFoundThroughTheirUnicodeTables) {
  testing::TempDir dir;
  testing::WriteFile(dir / "one.psf", ReversedPsf1());
  testing::WriteFile(dir / "two.psf", ReversedPsf2());
  for (const char* name : {"one.psf", "two.psf"}) {
    SCOPED_TRACE(name);
    TextFont font;
    std::string error;
    ASSERT_TRUE(LoadPsfFont((dir / name).string(), Map(), font, error)) << error;
    ExpectReversed(font);
    EXPECT_EQ(font.source, (dir / name).string());
  }
}

TEST(TextFont, FontsThatCannotServeAreRefusedWithAReason) {
  testing::TempDir dir;
  std::vector<uint8_t> cut = ReversedPsf1();
  // The header plus 100 glyphs, well short of 256.
  cut.resize(4 + 100 * 16);
  std::vector<uint8_t> cut_table = ReversedPsf1();
  // Ten bytes cut from the end, inside the table's last entries.
  cut_table.resize(cut_table.size() - 10);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // Each reason is looked for as a substring of the error text.
  const Case cases[] = {
      {"no-table.psf", ReversedPsf1(0x00), "no Unicode table"},
      {"8x14.psf", ReversedPsf1(0x02, 14), "not 8x16"},
      {"cut.psf", cut, "cut short"},
      {"cut-table.psf", cut_table, "Unicode table"},
      {"text.psf", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
  };
  for (const Case& c : cases) {
    testing::WriteFile(dir / c.name, c.bytes);
    TextFont font;
    std::string error;
    EXPECT_FALSE(LoadPsfFont((dir / c.name).string(), Map(), font, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  TextFont font;
  std::string error;
  // This file is never written, so opening it fails.
  EXPECT_FALSE(LoadPsfFont((dir / "missing.psf").string(), Map(), font, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(TextFont, UnifontHexGlyphsAreTakenByCharacter) {
  testing::TempDir dir;
  // 0041 has 32 hex digits, one byte per row. The 2500 line ends in CR LF, which must be accepted.
  // The 2502 line has 64 digits, 16 pixels wide, so it is skipped. The last line is not a glyph
  // and is ignored.
  const std::string hex =
      "0041:0000000018242442427E424242420000\n"
      "2500:0000000000000000FF00000000000000\r\n"
      "2502:" +
      std::string(64, 'F') +
      "\n"  // double width: does not fit a cell
      "not a glyph line\n";
  testing::WriteFile(dir / "u.hex", std::vector<uint8_t>(hex.begin(), hex.end()));
  TextFont font;
  std::string error;
  ASSERT_TRUE(LoadUnifontHex((dir / "u.hex").string(), Map(), font, error)) << error;
  EXPECT_EQ(font.glyphs[0x41],
            (GlyphRows{0, 0, 0, 0, 0x18, 0x24, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0}));
  // U+2500 lands on byte 0xC4, with its single line on row 8.
  EXPECT_EQ(font.glyphs[0xC4][8], 0xFF);
  EXPECT_EQ(font.glyphs[0xB3], GlyphRows{}) << "left blank";
  // Only 0x41 and 0xC4 were filled, so 253 of bytes 1 to 255 have no glyph.
  EXPECT_EQ(font.missing, 255 - 2);

  // A file with no glyph line at all is refused.
  testing::WriteFile(dir / "empty.hex", {'x', '\n'});
  EXPECT_FALSE(LoadUnifontHex((dir / "empty.hex").string(), Map(), font, error));
  EXPECT_NE(error.find("not a Unifont"), std::string::npos) << error;
}

TEST(TextFont, LoadingFallsBackThroughTheListAndEndsBlankWithReasons) {
  testing::TempDir dir;
  testing::WriteFile(dir / "good.psf", ReversedPsf1());
  const std::string partial = "0041:0000000018242442427E424242420000\n";
  testing::WriteFile(dir / "partial.hex", std::vector<uint8_t>(partial.begin(), partial.end()));
  const std::string missing = (dir / "missing.psf").string();
  std::string errors;

  TextFont font;
  // The missing file is reported, the partial hex loads with 254 bytes missing, and the complete
  // PSF after it replaces it.
  ASSERT_TRUE(
      LoadTextFont({missing, (dir / "partial.hex").string(), (dir / "good.psf").string()}, Map(), font, errors));
  EXPECT_EQ(font.source, (dir / "good.psf").string()) << "a complete font beats an earlier partial one";
  ExpectReversed(font);
  EXPECT_NE(errors.find("missing.psf: cannot open"), std::string::npos) << errors;

  ASSERT_TRUE(LoadTextFont({missing, (dir / "partial.hex").string()}, Map(), font, errors));
  EXPECT_EQ(font.source, (dir / "partial.hex").string()) << "the best there is";
  EXPECT_EQ(font.missing, 254);

  // This mark shows that a failed load clears the glyphs rather than keeping the previous font.
  font.glyphs[0x41][3] = 0x55;
  EXPECT_FALSE(LoadTextFont({missing, (dir / "nothing.hex").string()}, Map(), font, errors));
  EXPECT_EQ(font.source, "");
  for (const GlyphRows& g : font.glyphs) ASSERT_EQ(g, GlyphRows{});
  EXPECT_NE(errors.find("missing.psf"), std::string::npos) << errors;
  EXPECT_NE(errors.find("nothing.hex"), std::string::npos) << errors;
}

TEST(TextFont, ConsoleDataFontIsInCodePageOrderAndComplete) {
  TextFont font;
  std::string error;
  ASSERT_TRUE(LoadPsfFont(kConsoleDataFont, Map(), font, error)) << error;
  EXPECT_EQ(font.missing, 0);
  // Looked up by character, every glyph is the one at the byte's own position: the
  // font is in code page 437 order.
  std::vector<uint8_t> raw;
  // Reads the same file raw through the gzip-aware reader; 0x36 confirms a PSF 1 header of 4
  // bytes, so byte b's glyph starts at 4 + 16b.
  ASSERT_TRUE(ReadMaybeGzipFile(kConsoleDataFont, raw, error)) << error;
  ASSERT_EQ(raw[0], 0x36);
  for (size_t b = 1; b < 256; ++b) {
    for (size_t y = 0; y < 16; ++y) ASSERT_EQ(font.glyphs[b][y], raw[4 + b * 16 + y]) << b;
  }
}

TEST(TextFont, BoxDrawingGlyphsReachTheCellEdgesTheyJoinAt) {
  // In both fonts: the horizontals run from the first to the last pixel column of a
  // row, the verticals from the top row to the bottom row.
  for (const char* path : {kConsoleDataFont, kUnifontHex}) {
    SCOPED_TRACE(path);
    TextFont font;
    std::string errors;
    ASSERT_TRUE(LoadTextFont({path}, Map(), font, errors)) << errors;
    EXPECT_EQ(font.missing, 0);
    // Counts the rows where all eight pixels are lit.
    const auto full_rows = [&](uint8_t b) {
      int n = 0;
      for (const uint8_t row : font.glyphs[b]) n += row == 0xFF ? 1 : 0;
      return n;
    };
    EXPECT_EQ(full_rows(0xC4), 1) << "single horizontal";
    EXPECT_EQ(full_rows(0xCD), 2) << "double horizontal";
    // The vertical line has the same non-zero row all the way down, so it meets the cells above
    // and below.
    const GlyphRows& vertical = font.glyphs[0xB3];
    EXPECT_NE(vertical[0], 0);
    for (const uint8_t row : vertical) EXPECT_EQ(row, vertical[0]);
    // The corners of the top border continue the double line to the right (0xD5) and
    // the left (0xB8), and the vertical downwards.
    for (size_t y = 0; y < 16; ++y) {
      if (font.glyphs[0xCD][y] != 0xFF) continue;
      // 0x01 is the rightmost of the eight pixels and 0x80 the leftmost, the sides where the
      // double line continues.
      EXPECT_EQ(font.glyphs[0xD5][y] & 0x01, 0x01) << y;
      EXPECT_EQ(font.glyphs[0xB8][y] & 0x80, 0x80) << y;
    }
    // The top-left corner's bottom row holds the vertical's pixels, and so does the bottom-left
    // corner's top row.
    EXPECT_EQ(font.glyphs[0xD5][15] & vertical[15], vertical[15]);
    EXPECT_EQ(font.glyphs[0xC0][0] & vertical[0], vertical[0]);
    EXPECT_NE(font.glyphs[0x41], GlyphRows{});
  }
}

TEST(TextFont, TheProgramsFontIsTheConsoleDataFont) {
  const TextFont& font = Cp437Font();
  EXPECT_EQ(font.source, kConsoleDataFont);
  EXPECT_EQ(font.missing, 0);
  // Cp437Font hands out one shared font, the same object on every call.
  EXPECT_EQ(&font, &Cp437Font()) << "loaded once";
}

}  // namespace
}  // namespace tusk::platform
