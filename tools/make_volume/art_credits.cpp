// The credits, revealed one band of 29 rows at a time with the rest of the screen in
// colour 0: six bands, each a role and who (or what) filled it, on a faint glow that
// fades to colour 0 at the band's edges, so each band floats alone on the screen.
// The roles are this program's own parts.
#include <cmath>

#include "artwork.h"

namespace tusk::art {

namespace {

constexpr int kBandRows = 29;
constexpr int kBands = 6;

enum : uint8_t {
  kBackground = 0,
  kHaze = 16,   // 16 tones of the glow behind the text
  kRole = 32,   // 16 levels of the role's lettering over colour 0
  kName = 64,   // 8 heights x 8 coverage levels of the name's lettering
  kRule = 128,  // 4 tones of the small rules beside the role
  kHidden = 140,
};

constexpr int kNameHeights = 8;
constexpr int kCoverageLevels = 8;

const Rgb kBackgroundColour = Hex(0x03030C);

Palette MakePalette() {
  Palette p;
  p.Set(kBackground, kBackgroundColour);
  p.Ramp(kHaze, 16, {{0.0, kBackgroundColour}, {1.0, Hex(0x1A1E46)}});
  p.Ramp(kRole, 16, {{0.0, kBackgroundColour}, {1.0, Hex(0xD8B078)}});
  for (int h = 0; h < kNameHeights; ++h) {
    const Rgb full = Gradient({{0.0, Hex(0xFFFFFF)}, {0.45, Hex(0xFFF0C8)}, {1.0, Hex(0xF0B450)}},
                              static_cast<double>(h) / (kNameHeights - 1));
    for (int k = 0; k < kCoverageLevels; ++k) {
      p.Set(kName + h * kCoverageLevels + k, Mix(Hex(0x141838), full, (k + 1.0) / kCoverageLevels));
    }
  }
  p.Ramp(kRule, 4, {{0.0, Hex(0x8A6A44)}, {1.0, Hex(0x2A2238)}});
  p.Set(kHidden, Hex(0x2A2A3A));
  return p;
}

struct Credit {
  const char* role;
  const char* name;
};

constexpr Credit kCredits[kBands] = {
    {"A SHOW IN 320 X 200", "Tusk"},
    {"PICTURES DRAWN BY", "The Procedural Brush"},
    {"DUCK AND ROCKET TURNED BY", "The Sine Table"},
    {"COLOURS MIXED BY", "The Six-Bit Palette"},
    {"TIME KEPT BY", "The Retrace at 70 Hz"},
    {"AND THANK YOU", "for watching"},
};

void DrawBand(Canvas& c, const Fonts& fonts, int band, const Credit& credit) {
  const int top = band * kBandRows;
  // The glow: an ellipse of haze that reaches colour 0 before the band's edges.
  for (int y = top; y < top + kBandRows; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x + 0.5 - 160) / 150.0;
      const double dy = (y + 0.5 - top - kBandRows / 2.0) / (kBandRows / 2.0 - 1.5);
      const double v = Clamp01(1 - std::sqrt(dx * dx + dy * dy));
      const double glow = v * v * (3 - 2 * v);
      if (glow > 0) c.Set(x, y, Dither(kHaze, 16, glow * 0.9, x, y));
    }
  }
  const TextMask role = fonts.sans_bold.Render(credit.role, 8, false, 1);
  const TextMask name = fonts.serif_bold.Render(credit.name, band == 0 ? 17 : 15, false);
  const int role_left = 160 - role.width / 2;
  const int role_base = top + 9;
  for (int y = 0; y < role.height; ++y) {
    for (int x = 0; x < role.width; ++x) {
      const int level = role.At(x, y) * 16 / 256;
      if (level > 0)
        c.Set(role_left + x, role_base - role.baseline + y, static_cast<uint8_t>(kRole + std::min(15, level)));
    }
  }
  // Small rules either side of the role.
  const int rule_y = role_base - 3;
  for (int k = 0; k < 24; ++k) {
    const uint8_t tone = static_cast<uint8_t>(kRule + std::min(3, k / 6));
    c.Set(role_left - 6 - k, rule_y, tone);
    c.Set(role_left + role.width + 5 + k, rule_y, tone);
  }
  const int name_left = 160 - name.width / 2;
  const int name_base = top + 24;
  const int cap_top = name_base - name.baseline;
  for (int y = 0; y < name.height; ++y) {
    const int h = std::clamp(y * kNameHeights / std::max(1, name.baseline), 0, kNameHeights - 1);
    for (int x = 0; x < name.width; ++x) {
      const int k = name.At(x, y) * kCoverageLevels / 256;
      if (name.At(x, y) < 24) continue;
      c.Set(name_left + x, cap_top + y,
            static_cast<uint8_t>(kName + h * kCoverageLevels + std::min(kCoverageLevels - 1, k)));
    }
  }
}

}  // namespace

void DrawCredits(const Fonts& fonts, Artwork& art) {
  art.SetPalette(volume::entries::kRevealPalette, MakePalette());
  Canvas c(kBackground);
  for (int band = 0; band < kBands; ++band) DrawBand(c, fonts, band, kCredits[band]);
  // Rows 174..199 never reach the screen; a note for whoever unpacks the volume.
  const TextMask note = fonts.sans.Render("these rows are never shown", 9, true);
  for (int y = 0; y < note.height; ++y) {
    for (int x = 0; x < note.width; ++x) {
      if (note.At(x, y) > 127) c.Set(160 - note.width / 2 + x, 182 + y, kHidden);
    }
  }
  art.SetPicture(volume::entries::kReveal, c);
}

}  // namespace tusk::art
