/*
 * Sets ASCII text in a TrueType face as one 8-bit coverage mask. The constructor opens a FreeType
 * library and a face and records the first failure as a message. Render rasterises each character
 * into its own coverage buffer while a 26.6 fixed-point pen advances by kerning, advance and
 * tracking. It then merges the glyphs into a mask sized to the union of their boxes. The
 * destructor releases the face before the library.
 */
#include "lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace tusk::art {

// On failure error_ is set and face_ stays null, which is what Ok() tests; library_ is kept after
// a face failure so the destructor still releases it.
Font::Font(const std::string& path) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error_ = "cannot start FreeType";
    return;
  }
  library_ = library;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    error_ = "cannot load the font " + path;
    return;
  }
  face_ = face;
}

Font::~Font() {
  if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

TextMask Font::Render(const std::string& text, int pixel_size, bool mono, int tracking) const {
  TextMask mask;
  // A font that failed to load renders every text as an empty 0×0 mask.
  if (face_ == nullptr) return mask;
  auto face = static_cast<FT_Face>(face_);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
  const FT_Int32 load = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);

  struct Placed {
    int x = 0;
    int top = 0;  // rows above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> cov;
  };
  std::vector<Placed> glyphs;
  // 64 units a pixel, so sub-pixel advances and kerning add up before rounding.
  long pen = 0;  // 26.6
  FT_UInt previous = 0;
  const bool kerning = FT_HAS_KERNING(face);
  for (const char ch : text) {
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(ch));
    // Index 0 means the face has no glyph for the character, so no kerning is applied on either
    // side of it.
    if (kerning && previous != 0 && index != 0) {
      FT_Vector delta{};
      FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
      pen += delta.x;
    }
    // A glyph that fails to load is skipped without moving the pen, and previous keeps the last
    // loaded glyph for kerning.
    if (FT_Load_Glyph(face, index, load) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Placed g;
    // Rounds the pen to the nearest pixel: a pen of 100 (1.5625 px) gives (100 + 32) >> 6 = 2.
    g.x = static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.cov.assign(static_cast<size_t>(g.width) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
      for (int x = 0; x < g.width; ++x) {
        // Mono bitmaps pack eight pixels a byte, most significant bit first; each bit becomes 0 or
        // 255 so both modes share one coverage scale.
        const uint8_t v = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                              ? static_cast<uint8_t>(((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0)
                              : row[x];
        g.cov[static_cast<size_t>(y) * g.width + x] = v;
      }
    }
    glyphs.push_back(std::move(g));
    // Tracking is given in whole pixels, so it is scaled by 64 into pen units.
    pen += slot->advance.x + static_cast<long>(tracking) * 64;
    previous = index;
  }
  if (glyphs.empty()) return mask;
  int left = 0;
  int right = 0;
  int above = 0;
  int below = 0;
  bool first = true;
  for (const Placed& g : glyphs) {
    // Empty bitmaps, such as spaces, do not widen the box, though their advance has already moved
    // the pen.
    if (g.width == 0 || g.rows == 0) continue;
    if (first) {
      left = g.x;
      right = g.x + g.width;
      above = g.top;
      below = g.rows - g.top;
      first = false;
    }
    left = std::min(left, g.x);
    right = std::max(right, g.x + g.width);
    above = std::max(above, g.top);
    below = std::max(below, g.rows - g.top);
  }
  // If every glyph was empty the box stays zero and the mask is 0×0.
  mask.width = right - left;
  mask.height = above + below;
  mask.baseline = above;
  mask.coverage.assign(static_cast<size_t>(mask.width) * mask.height, 0);
  for (const Placed& g : glyphs) {
    for (int y = 0; y < g.rows; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const int mx = g.x - left + x;
        const int my = above - g.top + y;
        // Overlapping glyphs keep the larger coverage instead of a sum, so kerned pairs never
        // exceed 255.
        uint8_t& cell = mask.coverage[static_cast<size_t>(my) * mask.width + mx];
        cell = std::max(cell, g.cov[static_cast<size_t>(y) * g.width + x]);
      }
    }
  }
  return mask;
}

}  // namespace tusk::art
