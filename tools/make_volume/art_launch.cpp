// The launch: the rocket of the night lake lifting off (pictures 13 and 14, flipped
// against each other every 4 retraces, so they are two frames of one shot: the flame
// and the smoke move, the rocket shakes), then the rocket above the planet
// (picture 17), all in palette 12. The two frames keep the same brightness within a
// few percent: the show flips them about nine times a second over the whole screen.
// Run-length pictures: flat shapes and long runs, sized to their entries.
#include <cmath>

#include "artwork.h"

namespace tusk::art {

namespace {

enum : uint8_t {
  kSpace = 0,
  kSky = 16,     // 16 bands
  kStar = 32,    // 4 tones
  kGround = 40,  // 4 tones, dark to flame-lit
  kTower = 44,   // 3 tones
  kTowerLight = 47,
  kHull = 48,  // 4 tones: highlight, light, shadow, outline
  kRed = 52,
  kRedDark = 53,
  kWindow = 54,
  kGlint = 55,
  kFlame = 56,   // 6 tones, white core to deep red
  kSmoke = 64,   // 8 tones, flame-lit to dark
  kOcean = 80,   // 16 bands
  kLand = 96,    // 4 tones
  kCloud = 100,  // 4 tones
  kAir = 104,    // 8 rings, the atmosphere's glow
  kMoon = 112,   // 4 tones
  kDawn = 116,   // 4 tones, the sun at the planet's rim
};

constexpr int kGroundTop = 164;

Palette MakePalette() {
  Palette p;
  p.Ramp(kSky, 16, {{0.0, Hex(0x02030E)}, {0.5, Hex(0x0A1236)}, {0.85, Hex(0x1C2C5E)}, {1.0, Hex(0x34406E)}});
  p.Set(kStar, Hex(0xFFFFFF));
  p.Set(kStar + 1, Hex(0xB8C8FF));
  p.Set(kStar + 2, Hex(0xFFE8B0));
  p.Set(kStar + 3, Hex(0x6A78A8));
  p.Ramp(kGround, 4, {{0.0, Hex(0x0A0A14)}, {0.5, Hex(0x2A1E22)}, {1.0, Hex(0x7A4A2A)}});
  p.Set(kTower, Hex(0x141826));
  p.Set(kTower + 1, Hex(0x0A0C16));
  p.Set(kTower + 2, Hex(0x5A3A30));
  p.Set(kTowerLight, Hex(0xFF3020));
  p.Set(kHull, Hex(0xFFFFFF));
  p.Set(kHull + 1, Hex(0xC4CAD6));
  p.Set(kHull + 2, Hex(0x7A8298));
  p.Set(kHull + 3, Hex(0x262A3A));
  p.Set(kRed, Hex(0xE82A2A));
  p.Set(kRedDark, Hex(0x8A1420));
  p.Set(kWindow, Hex(0x102040));
  p.Set(kGlint, Hex(0x8AD0FF));
  p.Ramp(
      kFlame, 6,
      {{0.0, Hex(0xFFFFF4)}, {0.25, Hex(0xFFF08A)}, {0.5, Hex(0xFFB030)}, {0.75, Hex(0xF05A18)}, {1.0, Hex(0x9A200E)}});
  p.Ramp(kSmoke, 8, {{0.0, Hex(0xFFD8A0)}, {0.25, Hex(0xC89070)}, {0.55, Hex(0x76606A)}, {1.0, Hex(0x2A2838)}});
  p.Ramp(kOcean, 16, {{0.0, Hex(0x3A8ADA)}, {0.5, Hex(0x1A4A9A)}, {1.0, Hex(0x061430)}});
  p.Set(kLand, Hex(0x5A9A4A));
  p.Set(kLand + 1, Hex(0x3A6A36));
  p.Set(kLand + 2, Hex(0xB89A5A));
  p.Set(kLand + 3, Hex(0x0C1A14));
  p.Set(kCloud, Hex(0xFFFFFF));
  p.Set(kCloud + 1, Hex(0xC8D8F0));
  p.Set(kCloud + 2, Hex(0x7A90B8));
  p.Set(kCloud + 3, Hex(0x2A3A60));
  p.Ramp(kAir, 8, {{0.0, Hex(0xC8F4FF)}, {0.3, Hex(0x58B8F0)}, {0.7, Hex(0x1A4890)}, {1.0, Hex(0x060A24)}});
  p.Set(kMoon, Hex(0xF0EEE4));
  p.Set(kMoon + 1, Hex(0xC4C2BA));
  p.Set(kMoon + 2, Hex(0x8A8884));
  p.Set(kMoon + 3, Hex(0x3A3A40));
  p.Ramp(kDawn, 4, {{0.0, Hex(0xFFFFFF)}, {0.4, Hex(0xFFF0B0)}, {1.0, Hex(0xFF9A40)}});
  return p;
}

// The rocket standing upright, its nose at (cx, top), `length` rows long.
void DrawRocket(Canvas& c, double cx, double top, double length, double radius) {
  const double base = top + length;
  const double nose = top + length * 0.26;
  auto half_width = [&](double y) {
    if (y < nose) {
      const double t = (y - top) / (nose - top);
      return radius * std::sqrt(std::max(0.0, t)) * (0.35 + 0.65 * t);
    }
    return radius;
  };
  // Fins first, behind the body.
  c.FillPolygon({{cx - radius, base - length * 0.26},
                 {cx - radius * 2.3, base + 2},
                 {cx - radius * 2.3, base + 6},
                 {cx - radius + 1, base}},
                kRed);
  c.FillPolygon({{cx + radius, base - length * 0.26},
                 {cx + radius * 2.3, base + 2},
                 {cx + radius * 2.3, base + 6},
                 {cx + radius - 1, base}},
                kRedDark);
  for (int y = static_cast<int>(top); y <= static_cast<int>(base); ++y) {
    const double w = half_width(y + 0.5);
    if (w <= 0.3) continue;
    const int x0 = static_cast<int>(std::lround(cx - w));
    const int x1 = static_cast<int>(std::lround(cx + w)) - 1;
    const bool in_nose = y + 0.5 < nose;
    const bool stripe = y + 0.5 > top + length * 0.56 && y + 0.5 < top + length * 0.62;
    if (in_nose || stripe) {
      c.HLine(x0, x1, y, kRed);
      c.HLine(static_cast<int>(cx + w * 0.35), x1, y, kRedDark);
    } else {
      // Lit from the left: highlight, body, shadow.
      c.HLine(x0, x1, y, kHull + 1);
      c.HLine(static_cast<int>(cx - w * 0.55), static_cast<int>(cx - w * 0.2), y, kHull);
      c.HLine(static_cast<int>(cx + w * 0.4), x1, y, kHull + 2);
    }
    c.Set(x0, y, kHull + 3);
    c.Set(x1, y, kHull + 3);
  }
  c.FillEllipse(cx - 1, top + length * 0.38, radius * 0.42, radius * 0.42, kHull + 3);
  c.FillEllipse(cx - 1, top + length * 0.38, radius * 0.3, radius * 0.3, kWindow);
  c.FillEllipse(cx - 2.5, top + length * 0.36, radius * 0.1, radius * 0.1, kGlint);
  c.FillRect(static_cast<int>(cx - radius * 0.7), static_cast<int>(base), static_cast<int>(cx + radius * 0.7) - 1,
             static_cast<int>(base) + 3, kHull + 3);
}

// The flame below (cx, top), `length` rows, shaped by `seed` so that two frames differ.
void DrawFlame(Canvas& c, double cx, double top, double length, double width, uint32_t seed) {
  static constexpr int kLayerTone[4] = {0, 1, 2, 4};
  for (int layer = 3; layer >= 0; --layer) {
    const double scale = 0.4 + 0.2 * layer;
    for (int y = static_cast<int>(top); y < static_cast<int>(top + length * scale); ++y) {
      const double t = (y + 0.5 - top) / (length * scale);
      const double flicker = 1 + 0.25 * (Noise1(y * 0.35 + seed * 17.0, seed) - 0.5);
      const double w = width * scale * std::sin(std::min(1.0, t * 1.6 + 0.15) * 3.14159 * 0.5) * (1 - t * t) * flicker;
      if (w < 0.5) continue;
      c.HLine(static_cast<int>(std::lround(cx - w)), static_cast<int>(std::lround(cx + w)) - 1, y,
              static_cast<uint8_t>(kFlame + kLayerTone[layer]));
    }
  }
}

// Billows of smoke, lit by the flame near the middle, darker outward.
void DrawSmoke(Canvas& c, double cx, double ground, uint32_t seed, double spread) {
  Random random(seed);
  struct Puff {
    double x, y, r;
    uint8_t tone;
  };
  std::vector<Puff> puffs;
  for (int side = -1; side <= 1; side += 2) {
    for (int k = 0; k < 6; ++k) {
      const double d = 14 + k * 22 * spread + random.Uniform() * 6;
      const double r = 13 + k * 3.2 + random.Uniform() * 5;
      const double y = ground - r * 0.5 - random.Uniform() * 6 - k * 1.5;
      const int tone = std::min(7, 1 + k + (random.Uniform() < 0.3 ? 1 : 0));
      puffs.push_back({cx + side * d, y, r, static_cast<uint8_t>(kSmoke + tone)});
    }
  }
  // Far (dark) puffs first, the lit ones over them.
  std::stable_sort(puffs.begin(), puffs.end(), [](const Puff& a, const Puff& b) { return a.tone > b.tone; });
  for (const Puff& p : puffs) {
    c.FillEllipse(p.x, p.y, p.r * 1.25, p.r, p.tone);
    // A lit cap on the puffs nearest the flame.
    if (p.tone > kSmoke + 4) continue;
    const uint8_t cap = static_cast<uint8_t>(std::max<int>(kSmoke, p.tone - 2));
    c.FillEllipse(p.x + (p.x < cx ? 0.25 : -0.25) * p.r, p.y - p.r * 0.2, p.r * 0.8, p.r * 0.62, cap);
  }
  c.FillEllipse(cx, ground - 6, 20, 10, kSmoke);
}

Canvas DrawPad(int frame) {
  Canvas c;
  c.Paint([](int, int y) {
    if (y >= kGroundTop) return kGround + std::min(3, (y - kGroundTop) / 10);
    static constexpr double kRowDither[4] = {0.0, 0.5, 0.25, 0.75};
    const double t = static_cast<double>(y) / kGroundTop * 16 + kRowDither[y & 3] - 0.375;
    return kSky + std::clamp(static_cast<int>(std::floor(t)), 0, 15);
  });
  Random stars(3);
  for (int i = 0; i < 14; ++i) {
    const int x = stars.Below(320);
    const int y = stars.Below(90);
    c.Set(x, y, static_cast<uint8_t>(kStar + stars.Below(4)));
  }
  // The gantry: a tower of girders beside the rocket, its warning light on top.
  const int tx0 = 88;
  const int tx1 = 112;
  c.FillRect(tx0, 34, tx1, kGroundTop, kTower);
  for (int y = 44; y < kGroundTop - 6; y += 14) {
    c.FillRect(tx0 + 4, y, tx1 - 4, y + 8, static_cast<uint8_t>(kSky + std::min(15, y * 16 / kGroundTop)));
  }
  c.FillRect(tx1, 70, 138, 73, kTower);
  c.FillRect(tx1, 112, 138, 115, kTower);
  c.FillRect(tx0 + 10, 26, tx0 + 12, 34, kTower);
  c.FillRect(tx0 + 9, 24, tx0 + 13, 26, kTowerLight);

  const double lift = frame == 0 ? 0 : 2;
  const double top = 34 - lift;
  const double length = 112;
  DrawSmoke(c, 160, kGroundTop + 14, 101, frame == 0 ? 1.0 : 1.1);
  DrawFlame(c, 160, top + length + 4, frame == 0 ? 40 : 46, frame == 0 ? 11 : 10, static_cast<uint32_t>(frame + 1));
  DrawRocket(c, 160, top, length, 13);
  return c;
}

// The planet's limb: a huge circle centred far below the screen.
constexpr double kPlanetX = 120;
constexpr double kPlanetY = 560;
constexpr double kPlanetR = 440;

Canvas DrawOrbit() {
  Canvas c(kSpace);
  c.Paint([](int x, int y) {
    const double px = x + 0.5;
    const double py = y + 0.5;
    const double r = std::hypot(px - kPlanetX, py - kPlanetY);
    if (r > kPlanetR + 14) return -1;
    if (r > kPlanetR) return kAir + 7 - static_cast<int>((kPlanetR + 14 - r) / 2.0);
    // Surface: angle along the limb and depth below it give the map.
    const double depth = kPlanetR - r;
    const double along = std::atan2(px - kPlanetX, kPlanetY - py) * kPlanetR;
    const double land = Fbm2(along / 70.0, depth / 24.0, 4, 91);
    const double cloud = Fbm2(along / 34.0 + depth / 60.0, depth / 9.0, 3, 97);
    const double night = SmoothStep(-20, 160, along + depth * 1.4);  // the far side lies in darkness
    if (cloud > 0.6 + night * 0.2) return kCloud + (cloud > 0.68 ? 0 : 1) + (night > 0.5 ? 2 : 0);
    if (land > 0.56) {
      const int tone = land > 0.66 ? 2 : (land > 0.6 ? 0 : 1);
      if (night > 0.6) return kLand + 3;
      return kLand + (night > 0.3 ? 1 : tone);
    }
    const int band = std::min(15, static_cast<int>(depth / 5.0 + night * 9));
    return kOcean + band;
  });
  // The sun coming up over the rim, far left.
  const double sun_angle = -0.21;
  const double sx = kPlanetX + std::sin(sun_angle) * (kPlanetR + 2);
  const double sy = kPlanetY - std::cos(sun_angle) * (kPlanetR + 2);
  c.FillEllipse(sx, sy, 46, 9, kDawn + 3);
  c.FillEllipse(sx, sy, 28, 6, kDawn + 2);
  c.FillEllipse(sx, sy, 14, 4, kDawn + 1);
  c.FillEllipse(sx, sy, 6, 3, kDawn);
  // The moon.
  c.FillEllipse(266, 44, 24, 24, kMoon + 1);
  c.FillEllipse(272, 44, 22, 23, kMoon + 3);
  c.FillEllipse(262, 42, 20, 21, kMoon + 1);
  c.FillEllipse(258, 40, 12, 12, kMoon);
  const double craters[][3] = {{256, 36, 4}, {268, 52, 3}, {252, 50, 2.5}, {262, 30, 2}};
  for (const auto& k : craters) c.FillEllipse(k[0], k[1], k[2], k[2] * 0.8, kMoon + 2);
  return c;
}

void DrawRocketInFlight(Canvas& c) {
  // Small, climbing to the upper right, trailing its flame.
  const double angle = 0.9;  // from upright, clockwise
  const double cx = 168;
  const double cy = 86;
  auto rot = [&](double x, double y) {
    return Point{cx + x * std::cos(angle) - y * std::sin(angle), cy + x * std::sin(angle) + y * std::cos(angle)};
  };
  c.FillPolygon({rot(-3, 20), rot(0, 44), rot(3, 20)}, kFlame + 4);
  c.FillPolygon({rot(-2, 20), rot(0, 36), rot(2, 20)}, kFlame + 2);
  c.FillPolygon({rot(-1, 20), rot(0, 28), rot(1, 20)}, kFlame);
  c.FillPolygon({rot(-5, 12), rot(-11, 22), rot(-5, 19)}, kRed);
  c.FillPolygon({rot(5, 12), rot(11, 22), rot(5, 19)}, kRedDark);
  c.FillPolygon({rot(-5, -8), rot(5, -8), rot(5, 19), rot(-5, 19)}, kHull + 1);
  c.FillPolygon({rot(-5, -8), rot(-1, -8), rot(-1, 19), rot(-5, 19)}, kHull);
  c.FillPolygon({rot(-5, -8), rot(0, -22), rot(5, -8)}, kRed);
  c.FillEllipse(rot(0, -2).x, rot(0, -2).y, 2.2, 2.2, kWindow);
}

}  // namespace

void DrawLaunch(const Fonts&, Artwork& art) {
  art.SetPalette(volume::entries::kFlashPalette, MakePalette());
  art.SetPicture(volume::entries::kAlternateA, DrawPad(0));
  art.SetPicture(volume::entries::kAlternateB, DrawPad(1));
  Canvas orbit = DrawOrbit();
  DrawRocketInFlight(orbit);
  // City lights on the night side, then stars, as many as the entry holds.
  Random lights(31);
  for (int i = 0; i < 3000; ++i) {
    const int x = lights.Below(320);
    const int y = 100 + lights.Below(100);
    if (orbit.At(x, y) != kLand + 3) continue;
    if (Noise2(x / 9.0, y / 5.0, 37) < 0.55) continue;  // towns gather in clusters
    orbit.Set(x, y, static_cast<uint8_t>(kStar + 2));
  }
  // Stars, as many as the entry holds.
  Random stars(29);
  const uint32_t budget = volume::Entry(17).size - 30;
  for (int i = 0; i < 1500; ++i) {
    const int x = stars.Below(320);
    const int y = stars.Below(200);
    if (orbit.At(x, y) != kSpace) continue;
    const uint8_t before = orbit.At(x, y);
    orbit.Set(x, y, static_cast<uint8_t>(kStar + (stars.Below(8) == 0 ? stars.Below(3) : 3)));
    if (RleBytes(orbit) > budget) orbit.Set(x, y, before);
  }
  art.SetPicture(volume::entries::kStill, orbit);
}

}  // namespace tusk::art
