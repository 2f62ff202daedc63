/*
 * Loads an 8 x 16 text-mode font for code page 437 from PSF 1, PSF 2 or Unifont .hex files,
 * compressed or not. Each loader reads the file's Unicode mapping. For every byte that the Cp437
 * map gives a character, it copies the 16 rows of the glyph showing it into font.glyphs[byte] and
 * counts bytes without one in font.missing. LoadTextFont tries paths in order and keeps the first
 * complete font, or else the one missing fewest. Cp437Font does this once for the console-data
 * font and Unifont.
 */
#include "platform/text/text_font.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/os/platform_notes.h"
#include "platform/text/gzip_file.h"

namespace tusk::platform {

namespace {

// The same cap as ReadMaybeGzipFile's default: 64 MiB after inflating.
constexpr size_t kMaxFontFileBytes = size_t{64} << 20;

// A character of the font's table and the glyph that shows it.
struct TableEntry {
  char32_t character = 0;
  uint32_t glyph = 0;
  // Sorts by character, then glyph, so equal_range finds a character's glyphs together, lowest
  // glyph first.
  bool operator<(const TableEntry& other) const {
    return character != other.character ? character < other.character : glyph < other.glyph;
  }
};

// A little-endian 32-bit field at `at`. The PSF 2 header is at least 32 bytes, so offsets up to 28
// are in range.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Picks every byte's glyph from the font's own table: the glyph at the byte's own
// position when the table says it shows the byte's character (a font in code page 437
// order), otherwise the first glyph that does.
void AssignGlyphs(const std::vector<uint8_t>& bytes, size_t glyphs_at, uint32_t glyph_count, uint32_t glyph_bytes,
                  std::vector<TableEntry>& table, const Cp437Map& map, TextFont& font) {
  // Sorted for the binary search below.
  std::sort(table.begin(), table.end());
  // Bytes without a glyph keep all-zero rows, which is a blank cell.
  font.glyphs = {};
  font.missing = 0;
  for (size_t b = 0; b < 256; ++b) {
    const char32_t c = map.unicode[b];
    // Bytes the map leaves 0 are blank by design and are not counted as missing.
    if (c == 0) continue;
    const auto [first, last] =
        std::equal_range(table.begin(), table.end(), TableEntry{c, 0},
                         [](const TableEntry& x, const TableEntry& y) { return x.character < y.character; });
    if (first == last) {
      ++font.missing;
      continue;
    }
    uint32_t glyph = first->glyph;
    // Example: byte 0x41, listed for glyphs 33 and 65, takes 65, its own position; listed only for
    // 33, it takes 33.
    for (auto it = first; it != last; ++it) {
      if (it->glyph == b) glyph = it->glyph;
    }
    if (glyph >= glyph_count) {
      ++font.missing;
      continue;
    }
    const size_t at = glyphs_at + static_cast<size_t>(glyph) * glyph_bytes;
    // Copies kGlyphHeight bytes, one per row; LoadPsfFont has checked that glyph_bytes equals
    // kGlyphHeight and that rows are 8 pixels wide.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kGlyphHeight, font.glyphs[b].begin());
  }
}

// PSF 1: 16-bit characters a glyph, 0xFFFF ends a glyph's list, 0xFFFE starts its
// sequences (not used here).
bool ReadPsf1Table(const std::vector<uint8_t>& bytes, size_t at, uint32_t glyph_count, std::vector<TableEntry>& table) {
  uint32_t glyph = 0;
  bool in_sequences = false;
  // The at + 1 bound keeps both bytes of a value inside the file. Running out before glyph_count
  // lists have ended makes the result false.
  for (; glyph < glyph_count && at + 1 < bytes.size(); at += 2) {
    const uint32_t value = static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8);
    if (value == 0xFFFF) {
      ++glyph;
      in_sequences = false;
    } else if (value == 0xFFFE) {
      in_sequences = true;
    } else if (!in_sequences) {
      // Sequences are skipped; only single characters go into the table.
      table.push_back({static_cast<char32_t>(value), glyph});
    }
  }
  return glyph == glyph_count;
}

// PSF 2: UTF-8 characters a glyph, 0xFF ends a glyph's list, 0xFE starts its sequences.
bool ReadPsf2Table(const std::vector<uint8_t>& bytes, size_t at, uint32_t glyph_count, std::vector<TableEntry>& table) {
  uint32_t glyph = 0;
  bool in_sequences = false;
  while (glyph < glyph_count && at < bytes.size()) {
    const uint8_t lead = bytes[at];
    if (lead == 0xFF) {
      ++glyph;
      in_sequences = false;
      ++at;
      continue;
    }
    if (lead == 0xFE) {
      in_sequences = true;
      ++at;
      continue;
    }
    // The UTF-8 length comes from the lead byte. A continuation byte (0x80..0xBF) as lead gives
    // length 0 and is malformed.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > bytes.size()) return false;
    // 0x7F >> length keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // Example C3 A9: 0xC3 & 0x1F = 3, and 3 << 6 | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : static_cast<char32_t>(lead & (0x7F >> length));
    for (size_t i = 1; i < length; ++i) {
      // Every continuation byte must have the form 10xxxxxx.
      if ((bytes[at + i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (bytes[at + i] & 0x3Fu);
    }
    if (!in_sequences) table.push_back({c, glyph});
    at += length;
  }
  return glyph == glyph_count;
}

bool HexDigit(char c, uint32_t& value) {
  if (c >= '0' && c <= '9') {
    value = static_cast<uint32_t>(c - '0');
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<uint32_t>(c - 'A' + 10);
  } else if (c >= 'a' && c <= 'f') {
    value = static_cast<uint32_t>(c - 'a' + 10);
  } else {
    return false;
  }
  return true;
}

bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && std::string_view(text).substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool LoadPsfFont(const std::string& path, const Cp437Map& map, TextFont& font, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadMaybeGzipFile(path, bytes, error, kMaxFontFileBytes)) return false;
  size_t glyphs_at = 0;
  uint32_t glyph_count = 0;
  uint32_t glyph_bytes = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool has_table = false;
  bool psf2 = false;
  // PSF 1 header: two magic bytes, a mode byte (bit 0: 512 glyphs; bits 1 and 2: a Unicode table
  // follows) and the glyph height, with each glyph one byte per 8-pixel row.
  if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    glyphs_at = 4;
    glyph_count = (bytes[2] & 0x01) != 0 ? 512 : 256;
    has_table = (bytes[2] & 0x06) != 0;
    glyph_bytes = bytes[3];
    width = 8;
    height = bytes[3];
  } else if (bytes.size() >= 32 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A && bytes[3] == 0x86) {
    psf2 = true;
    glyphs_at = Le32(bytes, 8);
    has_table = (Le32(bytes, 12) & 1u) != 0;
    glyph_count = Le32(bytes, 16);
    glyph_bytes = Le32(bytes, 20);
    height = Le32(bytes, 24);
    width = Le32(bytes, 28);
  } else {
    error = path + ": not a PSF font";
    return false;
  }
  if (width != kGlyphWidth || height != kGlyphHeight || glyph_bytes != kGlyphHeight) {
    error = path + ": glyphs are " + std::to_string(width) + "x" + std::to_string(height) + ", not 8x16";
    return false;
  }
  // Divides instead of multiplying, so a huge glyph count cannot overflow; glyph_bytes is 16 here.
  // A PSF 2 header size under 32 would put the glyphs inside the header.
  if (glyph_count == 0 || glyph_count > 0x10000 || (psf2 && glyphs_at < 32) || glyphs_at > bytes.size() ||
      (bytes.size() - glyphs_at) / glyph_bytes < glyph_count) {
    error = path + ": glyphs cut short";
    return false;
  }
  if (!has_table) {
    error = path + ": no Unicode table to find the code page's characters by";
    return false;
  }
  std::vector<TableEntry> table;
  // The Unicode table follows the last glyph.
  const size_t table_at = glyphs_at + static_cast<size_t>(glyph_count) * glyph_bytes;
  const bool table_ok =
      psf2 ? ReadPsf2Table(bytes, table_at, glyph_count, table) : ReadPsf1Table(bytes, table_at, glyph_count, table);
  if (!table_ok) {
    error = path + ": Unicode table cut short or malformed";
    return false;
  }
  AssignGlyphs(bytes, glyphs_at, glyph_count, glyph_bytes, table, map, font);
  font.source = path;
  return true;
}

bool LoadUnifontHex(const std::string& path, const Cp437Map& map, TextFont& font, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadMaybeGzipFile(path, bytes, error, kMaxFontFileBytes)) return false;
  // Which bytes want which character, sorted by character.
  std::vector<std::pair<char32_t, size_t>> wanted;
  for (size_t b = 0; b < 256; ++b) {
    if (map.unicode[b] != 0) wanted.emplace_back(map.unicode[b], b);
  }
  // Sorted by character, so equal_range finds every byte that wants a line's character; several
  // bytes mapping to one character each get its glyph.
  std::sort(wanted.begin(), wanted.end());
  std::array<bool, 256> found{};
  font.glyphs = {};
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t lines = 0;
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    // Lines ending in CRLF are read too.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    // A glyph line is CODE:DATA with 1 to 6 hex digits before the colon; other lines are skipped.
    if (colon == std::string_view::npos || colon == 0 || colon > 6) continue;
    uint32_t code = 0;
    bool ok = true;
    for (const char c : line.substr(0, colon)) {
      uint32_t digit = 0;
      ok = ok && HexDigit(c, digit);
      code = code * 16 + digit;
    }
    if (!ok) continue;
    // Every line with a readable code counts, so a file with none is taken not to be a Unifont
    // file.
    ++lines;
    const std::string_view data = line.substr(colon + 1);
    // Double-width glyphs (64 digits) do not fit a text cell and are left out.
    if (data.size() != 2 * kGlyphHeight) continue;
    const auto [first, last] =
        std::equal_range(wanted.begin(), wanted.end(), std::pair<char32_t, size_t>{static_cast<char32_t>(code), 0},
                         [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto it = first; it != last; ++it) {
      GlyphRows rows{};
      bool digits_ok = true;
      for (size_t r = 0; r < kGlyphHeight; ++r) {
        uint32_t hi = 0;
        uint32_t lo = 0;
        // Two hex digits make one row of 8 pixels.
        digits_ok = digits_ok && HexDigit(data[2 * r], hi) && HexDigit(data[2 * r + 1], lo);
        rows[r] = static_cast<uint8_t>(hi * 16 + lo);
      }
      // A line with a bad digit leaves the byte unfound, so it is counted as missing.
      if (!digits_ok) continue;
      font.glyphs[it->second] = rows;
      found[it->second] = true;
    }
  }
  if (lines == 0) {
    error = path + ": not a Unifont .hex file";
    return false;
  }
  font.missing = 0;
  for (size_t b = 0; b < 256; ++b) {
    if (map.unicode[b] != 0 && !found[b]) ++font.missing;
  }
  font.source = path;
  return true;
}

bool LoadTextFont(const std::vector<std::string>& paths, const Cp437Map& map, TextFont& font, std::string& errors) {
  errors.clear();
  bool have_best = false;
  TextFont best;
  for (const std::string& path : paths) {
    TextFont candidate;
    std::string error;
    // Chosen by name: .hex or .hex.gz is read as Unifont, and anything else is tried as PSF.
    const bool is_hex = EndsWith(path, ".hex") || EndsWith(path, ".hex.gz");
    const bool ok = is_hex ? LoadUnifontHex(path, map, candidate, error) : LoadPsfFont(path, map, candidate, error);
    if (!ok) {
      errors += (errors.empty() ? "" : "; ") + error;
      continue;
    }
    // A complete font ends the search at once, and later paths are not read.
    if (candidate.missing == 0) {
      font = std::move(candidate);
      return true;
    }
    errors += (errors.empty() ? "" : "; ") + path + ": " + std::to_string(candidate.missing) + " characters missing";
    // Only strictly fewer missing characters replace the kept font, so among equals the earlier
    // path wins.
    if (!have_best || candidate.missing < best.missing) {
      best = std::move(candidate);
      have_best = true;
    }
  }
  // When no font could be read, the result is an empty font with every glyph blank.
  font = have_best ? std::move(best) : TextFont{};
  return have_best;
}

const TextFont& Cp437Font() {
  static const TextFont kFont = [] {
    TextFont loaded;
    std::string errors;
    // The console-data font is tried first, then Unifont; each shortfall is reported once, on the
    // first call.
    if (!LoadTextFont({kConsoleDataFont, kUnifontHex}, Cp437(), loaded, errors)) {
      PlatformNote("no text-mode font could be read (" + errors + "): text shows as blank cells");
    } else if (loaded.missing > 0) {
      PlatformNote("text-mode font " + loaded.source + " lacks " + std::to_string(loaded.missing) +
                   " characters: they show as blank cells");
    }
    return loaded;
  }();
  return kFont;
}

}  // namespace tusk::platform
