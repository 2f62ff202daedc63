// The closing picture, held for half a minute: morning on the lake where the show
// began. The sun rises over the mountains, mist lies on the water, smoke rises from
// the cabin, and the duck swims home through the sun's path. Raw picture: smooth
// ramps with ordered dithering.
#include <cmath>

#include "artwork.h"

namespace tusk::art {

namespace {

enum : uint8_t {
  kSky = 16,     // 48 tones, zenith to horizon
  kSun = 64,     // 12 tones, white core to gold
  kFar = 80,     // 8 tones of the far range, shadow to lit
  kNear = 88,    // 8 tones of the near hills
  kWater = 96,   // 32 tones
  kLand = 128,   // 12 tones of the shore and trees
  kCabin = 144,  // 8: wall, wall lit, roof, roof lit, window, door, chimney, smoke
  kDuck = 152,   // 8: body tones, beak, eye
  kMist = 160,   // 12 tones
  kText = 176,   // 16 levels of lettering over the sky
  kTextShade = 192,
  kReed = 196,
};

constexpr int kHorizon = 134;
constexpr double kSunX = 150;
constexpr double kSunY = 100;

Palette MakePalette() {
  Palette p;
  p.Ramp(
      kSky, 48,
      {{0.0, Hex(0x1E3C7A)}, {0.35, Hex(0x4A78B8)}, {0.62, Hex(0x9AB8D8)}, {0.8, Hex(0xF0D8B8)}, {1.0, Hex(0xFFC890)}});
  p.Ramp(kSun, 12, {{0.0, Hex(0xFFFFFF)}, {0.3, Hex(0xFFF6D0)}, {0.7, Hex(0xFFDC90)}, {1.0, Hex(0xFFC080)}});
  p.Ramp(kFar, 8, {{0.0, Hex(0x5A6A9A)}, {1.0, Hex(0x9AA0C0)}});
  p.Ramp(kNear, 8, {{0.0, Hex(0x2A3A5A)}, {1.0, Hex(0x5A6A82)}});
  p.Ramp(kWater, 32, {{0.0, Hex(0xFFE8C0)}, {0.2, Hex(0xC8C8D0)}, {0.5, Hex(0x6A8AB8)}, {1.0, Hex(0x1A3060)}});
  p.Ramp(kLand, 12, {{0.0, Hex(0x0A1418)}, {0.6, Hex(0x1E3A30)}, {1.0, Hex(0x4A6A40)}});
  p.Set(kCabin, Hex(0x4A3028));
  p.Set(kCabin + 1, Hex(0x9A6A44));
  p.Set(kCabin + 2, Hex(0x2A1A1E));
  p.Set(kCabin + 3, Hex(0x7A4A3A));
  p.Set(kCabin + 4, Hex(0x3A4A6A));
  p.Set(kCabin + 5, Hex(0x24161A));
  p.Set(kCabin + 6, Hex(0x3A2A2A));
  p.Set(kCabin + 7, Hex(0xD8D8E0));
  p.Ramp(kDuck, 5, {{0.0, Hex(0xFFF6B0)}, {0.4, Hex(0xFFD840)}, {1.0, Hex(0xC08010)}});
  p.Set(kDuck + 5, Hex(0xFF8A20));
  p.Set(kDuck + 6, Hex(0x141018));
  p.Set(kDuck + 7, Hex(0xFFFFFF));
  p.Ramp(kMist, 12, {{0.0, Hex(0xFFFFFF)}, {1.0, Hex(0xC8D0E0)}});
  p.Ramp(kText, 16, {{0.0, Hex(0x4A78B8)}, {1.0, Hex(0xFFFFFF)}});
  p.Ramp(kTextShade, 4, {{0.0, Hex(0x1E3C7A)}, {1.0, Hex(0x3A5A98)}});
  p.Set(kReed, Hex(0x0C1410));
  p.Set(kReed + 1, Hex(0x1A2A20));
  return p;
}

double FarRidge(double x) {
  // Overlapping peaks, each a cone with a rough ridge line.
  static constexpr double kPeaks[][3] = {{-10, 34, 0.55}, {58, 46, 0.7},  {118, 30, 0.5}, {176, 40, 0.62},
                                         {238, 62, 0.75}, {292, 44, 0.6}, {340, 36, 0.5}};
  double top = 0;
  for (const auto& p : kPeaks) top = std::max(top, p[1] - std::fabs(x - p[0]) * p[2]);
  return kHorizon - 6 - top - 4 * (Fbm1(x / 7.0, 3, 301) - 0.5) * SmoothStep(0, 20, top);
}

double NearRidge(double x) { return kHorizon - 3 - 14 * Fbm1(x / 40.0, 3, 307) * SmoothStep(150, 320, x); }

double ShoreRidge(double x) {
  if (x > 150) return 1e9;
  return 110 + 0.0016 * (x - 56) * (x - 56) + (x > 110 ? (x - 110) * (x - 110) * 0.012 : 0);
}

}  // namespace

void DrawClosing(const Fonts& fonts, Artwork& art) {
  art.SetPalette(volume::entries::kClosingPalette, MakePalette());
  Canvas c;
  c.Paint([](int x, int y) -> int {
    const double px = x + 0.5;
    const double py = y + 0.5;
    const double sun = std::hypot(px - kSunX, (py - kSunY) * 1.1);
    if (py < kHorizon) {
      if (py >= ShoreRidge(px)) return Dither(kLand, 12, 0.15 + 0.1 * Fbm2(px / 6, py / 6, 2, 311), x, y);
      if (py >= NearRidge(px)) {
        const double lit = 0.3 + 0.5 * std::exp(-std::fabs(px - kSunX) / 60.0);
        return Dither(kNear, 8, lit * (1 - (py - NearRidge(px)) / 30.0), x, y);
      }
      if (py >= FarRidge(px)) {
        const double slope = FarRidge(px + 2) - FarRidge(px - 2);
        const double below = (py - FarRidge(px)) / 40.0;  // haze thickens toward the lake
        const double lit =
            0.25 + (px < kSunX ? slope : -slope) * 0.08 + 0.35 * std::exp(-std::fabs(px - kSunX) / 50.0) + below * 0.45;
        return Dither(kFar, 8, lit, x, y);
      }
      if (sun < 13) return Dither(kSun, 12, sun / 26.0, x, y);
      const double glow = std::exp(-sun / 38.0);
      const double t = std::pow(py / kHorizon, 1.4) * 0.9 + glow * 0.35;
      // Soft rays from the sun, barely there.
      const double angle = std::atan2(py - kSunY, px - kSunX);
      const double rays = 0.04 * std::pow(0.5 + 0.5 * std::sin(angle * 13), 6) * std::exp(-sun / 120.0);
      if (glow > 0.55) return Dither(kSun, 12, 0.5 + (1 - glow) * 1.2, x, y);
      return Dither(kSky, 48, t + rays, x, y);
    }
    // The lake: the sky mirrored and darkened, the sun's path broken by ripples.
    const double depth = py - kHorizon;
    const double ripple = Fbm2(px / 40, depth / 2.5, 3, 313);
    const double path = std::exp(-std::fabs(px - kSunX) / (8 + depth * 0.6)) * (ripple > 0.45 ? 1.0 : 0.45);
    const double mirror = (FarRidge(px) < kHorizon - depth * 1.2) ? 0.25 : 0.0;
    const double v = 0.18 + depth / 66.0 * 0.7 + mirror - path * 0.5 + (ripple - 0.5) * 0.12;
    return Dither(kWater, 32, v, x, y);
  });
  // Mist lying on the water along the far shore.
  c.Paint([&](int x, int y) -> int {
    if (y < kHorizon - 1) return -1;
    const double band = std::exp(-std::pow((y + 0.5 - kHorizon - 3) / 4.0, 2));
    const double m = band * Fbm2(x / 50.0, y / 2.0, 3, 317);
    if (m > 0.48 || (m > 0.36 && Bayer(x, y) < (m - 0.36) / 0.12)) return Dither(kMist, 12, 1.1 - m, x, y);
    return -1;
  });
  // Pines and the cabin on the left shore.
  Random random(331);
  for (double x = 4; x < 140; x += 8 + random.Uniform() * 9) {
    if (x > 34 && x < 84) continue;  // the clearing
    const double base = ShoreRidge(x) + 4;
    const double h = 22 + random.Uniform() * 16;
    for (int tier = 0; tier < 3; ++tier) {
      const double top = base - h + tier * h * 0.24;
      const double bottom = base - h * 0.12 - (2 - tier) * h * 0.18;
      const double w = h * 0.42 * (0.55 + 0.22 * tier);
      c.FillPolygon({{x, top}, {x + w, bottom}, {x - w, bottom}}, static_cast<uint8_t>(kLand + 1 + tier));
      c.FillPolygon({{x, top}, {x + w, bottom}, {x + w * 0.3, bottom}}, static_cast<uint8_t>(kLand + 4 + tier));
    }
  }
  c.FillRect(40, 96, 74, 112, kCabin);
  c.FillRect(62, 96, 74, 112, kCabin + 1);
  c.FillPolygon({{35, 97}, {50, 82}, {70, 82}, {79, 97}}, kCabin + 2);
  c.FillPolygon({{70, 82}, {79, 97}, {70, 97}}, kCabin + 3);
  c.FillRect(63, 74, 66, 84, kCabin + 6);
  c.FillRect(46, 100, 52, 106, kCabin + 4);
  c.FillRect(56, 101, 60, 112, kCabin + 5);
  for (int k = 0; k < 6; ++k) {
    const double r = 2.5 + k * 1.2;
    c.Paint([&](int x, int y) -> int {
      const double d = std::hypot((x + 0.5 - (65 + k * 4.5)) / 1.3, y + 0.5 - (70 - k * 7.0));
      return d < r && Bayer(x, y) < 0.75 - k * 0.1 ? kCabin + 7 : -1;
    });
  }
  // Reeds in the corner.
  Random reeds(337);
  for (double x = 270; x < 322; x += 2 + reeds.Uniform() * 3) {
    const double h = 16 + reeds.Uniform() * 30;
    const double lean = (reeds.Uniform() - 0.5) * 8;
    c.FillPolygon({{x, 200}, {x + 1.5, 200}, {x + 1 + lean, 200 - h}}, static_cast<uint8_t>(kReed + reeds.Below(2)));
  }
  // The duck, swimming left along the sun's path, with its wake.
  const double dx = 150;
  const double dy = 168;
  for (int k = 1; k <= 4; ++k) {
    const double spread = k * 9.0;
    c.Paint([&](int x, int y) -> int {
      const double ex = x + 0.5 - (dx + 10 + spread);
      const double ey = y + 0.5 - (dy + 6 + k * 0.6);
      const double d = std::hypot(ex / (spread * 0.9 + 6), ey / (1.2 + k * 0.5));
      return std::fabs(d - 1) < 0.12 && ex > -4 ? kMist + 2 + k : -1;
    });
  }
  c.Paint([&](int x, int y) -> int {
    const double px = x + 0.5;
    const double py = y + 0.5;
    const double body = std::hypot((px - dx - 8) / 13.0, (py - dy) / 6.5);
    const double head = std::hypot((px - dx + 4) / 5.5, (py - dy + 10) / 5.5);
    const double neck = std::hypot((px - dx + 2) / 4.0, (py - dy + 4) / 5.0);
    const double tail = (px > dx + 16 && px < dx + 24 && py > dy - 7 + (px - dx - 16) * 0.2 && py < dy);
    if (py > dy + 4.5) return -1;  // below the waterline
    if (head < 1 || neck < 1 || body < 1 || tail) {
      if (std::hypot(px - dx + 5.5, py - dy + 11) < 1.3) return kDuck + 6;
      const double light = (px - dx) * -0.03 + (py - dy) * 0.06 + 0.35;
      return Dither(kDuck, 5, light, x, y);
    }
    const bool beak = px > dx - 14 && px < dx - 8 && py > dy - 10 && py < dy - 7 + (px - dx + 14) * 0.0;
    return beak ? kDuck + 5 : -1;
  });
  // The last words, in the clear sky.
  const TextMask end = fonts.serif_italic.Render("The End", 30, false);
  const int left = 160 - end.width / 2;
  const int top = 26;
  for (int y = 0; y < end.height; ++y) {
    for (int x = 0; x < end.width; ++x) {
      if (end.At(x, y) > 100)
        c.Set(left + x + 2, top + y + 2, static_cast<uint8_t>(kTextShade + std::min(3, end.At(x, y) / 64)));
    }
  }
  for (int y = 0; y < end.height; ++y) {
    for (int x = 0; x < end.width; ++x) {
      const int level = end.At(x, y) / 16;
      if (level > 2) c.Set(left + x, top + y, static_cast<uint8_t>(kText + std::min(15, level)));
    }
  }
  art.SetPicture(volume::entries::kClosing, c);
}

}  // namespace tusk::art
