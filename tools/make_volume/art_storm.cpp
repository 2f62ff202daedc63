// The storm: the cabin of the panorama, later that night, under a thunderstorm. The
// scene pulses its palette to white ten times, so the picture is made to be struck by
// lightning: a bolt over the lake, the clouds lit from inside around it, rain, and a
// dark shore that the flashes light up. Raw picture: dithered ramps.
#include <cmath>

#include "artwork.h"

namespace tusk::art {

namespace {

enum : uint8_t {
  kCloud = 16,  // 40 tones, darkest first
  kWater = 64,  // 20 tones
  kShore = 84,  // 4 tones
  kWall = 88,
  kRoof = 89,
  kWindow = 90,
  kGlow = 91,
  kBolt = 96,   // 8 tones: white core to violet haze
  kRain = 104,  // 3 tones
  kFoam = 108,  // 3 tones
};
constexpr int kCloudTones = 40;
constexpr int kWaterTones = 20;
constexpr int kHorizon = 132;

Palette MakePalette() {
  Palette p;
  p.Ramp(kCloud, kCloudTones,
         {{0.0, Hex(0x04050C)},
          {0.35, Hex(0x1A1E34)},
          {0.65, Hex(0x4A4E74)},
          {0.85, Hex(0x9290BC)},
          {1.0, Hex(0xE6E2FF)}});
  p.Ramp(kWater, kWaterTones,
         {{0.0, Hex(0x020308)}, {0.5, Hex(0x141C34)}, {0.85, Hex(0x4A5A88)}, {1.0, Hex(0xB8C4F0)}});
  p.Ramp(kShore, 4, {{0.0, Hex(0x010204)}, {1.0, Hex(0x141828)}});
  p.Set(kWall, Hex(0x1C1418));
  p.Set(kRoof, Hex(0x0E0A10));
  p.Set(kWindow, Hex(0xFFD47A));
  p.Set(kGlow, Hex(0x8A5A2A));
  p.Ramp(kBolt, 8, {{0.0, Hex(0xFFFFFF)}, {0.2, Hex(0xE8E0FF)}, {0.5, Hex(0xA894F0)}, {1.0, Hex(0x3A3070)}});
  p.Ramp(kRain, 3, {{0.0, Hex(0x8A94C0)}, {1.0, Hex(0x3A4468)}});
  p.Ramp(kFoam, 3, {{0.0, Hex(0xB0BCE0)}, {1.0, Hex(0x50608C)}});
  return p;
}

struct Segment {
  Point a;
  Point b;
  double width;
};

// A bolt from `from` to `to` by midpoint displacement: each half is bent sideways by
// a share of its length, down to short segments; some bends throw off a fork.
void GrowBolt(std::vector<Segment>& bolt, Random& random, Point from, Point to, double width, int depth, bool forks) {
  const double length = std::hypot(to.x - from.x, to.y - from.y);
  if (length < 5) {
    bolt.push_back({from, to, width});
    return;
  }
  const double bend = (random.Uniform() - 0.5) * length * 0.45;
  const Point mid{(from.x + to.x) / 2 + bend * (to.y - from.y) / length,
                  (from.y + to.y) / 2 - bend * (to.x - from.x) / length};
  GrowBolt(bolt, random, from, mid, width, depth, forks);
  GrowBolt(bolt, random, mid, to, width, depth, forks);
  if (forks && depth < 2 && length > 12 && length < 60 && random.Uniform() < 0.35) {
    const double side = random.Uniform() < 0.5 ? -1 : 1;
    const Point end{mid.x + side * (10 + random.Uniform() * 22), mid.y + 14 + random.Uniform() * 26};
    GrowBolt(bolt, random, mid, end, width * 0.55, depth + 1, true);
  }
}

double DistanceToSegment(Point p, const Segment& s) {
  const double dx = s.b.x - s.a.x;
  const double dy = s.b.y - s.a.y;
  const double t = Clamp01(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / (dx * dx + dy * dy));
  return std::hypot(p.x - s.a.x - t * dx, p.y - s.a.y - t * dy);
}

double ShoreTop(double x) {
  // Far hills across the lake, and the near shore rising on the left under the cabin.
  const double far = kHorizon - 6 - 10 * Fbm1(x / 30.0, 3, 201);
  const double near = x < 120 ? 112 + 0.0022 * (x - 40) * (x - 40) : 1e9;
  return std::min(far, near);
}

}  // namespace

void DrawStorm(const Fonts&, Artwork& art) {
  art.SetPalette(volume::entries::kPulsePalette, MakePalette());
  std::vector<Segment> bolt;
  Random random(211);
  GrowBolt(bolt, random, {204, 24}, {226, kHorizon - 7.0}, 1.5, 0, true);
  const Point strike{226, kHorizon - 7.0};

  Canvas c;
  c.Paint([&](int x, int y) -> int {
    const Point p{x + 0.5, y + 0.5};
    double near = 1e9;
    double core_width = 1;
    for (const Segment& s : bolt) {
      const double d = DistanceToSegment(p, s) / s.width;
      if (d < near) {
        near = d;
        core_width = s.width;
      }
    }
    if (near < 0.6) return kBolt;
    if (near < 1.2) return kBolt + 1;
    if (near < 4.5 && Bayer(x, y) < (1 - near / 4.5) * 0.9) return kBolt + 3 + static_cast<int>(near);
    const double flash = std::exp(-std::hypot(p.x - 214, (p.y - 40) * 1.4) / 70.0);
    if (p.y < kHorizon) {
      if (p.y >= ShoreTop(p.x)) return kShore + (p.x < 120 ? 0 : 1);
      // Clouds: billows lit from inside near the bolt, a glow around the bolt itself.
      const double warp = Fbm2(p.x / 50, p.y / 30, 3, 223);
      const double billow = Fbm2(p.x / 36 + warp * 1.4, p.y / 20 + warp, 5, 227);
      const double height = 1 - p.y / kHorizon;
      const double shaped = billow * billow * 1.8;
      const double v = 0.06 + 0.3 * shaped * (0.5 + 0.7 * height) + 0.75 * flash * shaped;
      (void)core_width;
      return Dither(kCloud, kCloudTones, v, x, y);
    }
    // The lake: dark swell, the flash mirrored in a broken column under the strike.
    const double depth = p.y - kHorizon;
    const double swell = Fbm2(p.x / 28, depth / 4.0, 3, 229);
    const double column =
        std::exp(-std::fabs(p.x - strike.x) / (6 + depth * 0.3)) * (Noise2(p.x / 3, p.y / 1.5, 233) > 0.4 ? 1.0 : 0.35);
    double v = 0.1 + 0.22 * swell + 0.55 * column * (1 - depth / 90) + 0.25 * flash;
    if (swell > 0.72 && Noise2(p.x / 5, p.y / 2, 239) > 0.55) return kFoam + (depth < 30 ? 1 : 2);
    return Dither(kWater, kWaterTones, v, x, y);
  });
  // Pines on the near shore and the cabin, its window still lit.
  for (int k = 0; k < 7; ++k) {
    const double x = 6 + k * 13 + (k * 37 % 7);
    const double base = ShoreTop(x) + 3;
    const double h = 20 + (k * 53 % 13);
    for (int tier = 0; tier < 3; ++tier) {
      const double top = base - h + tier * h * 0.24;
      const double bottom = base - h * 0.1 - (2 - tier) * h * 0.18;
      const double w = h * 0.42 * (0.55 + 0.22 * tier);
      c.FillPolygon({{x + 2, top}, {x + w, bottom}, {x - w, bottom}}, kShore);
    }
  }
  c.FillRect(50, 100, 84, 116, kWall);
  c.FillPolygon({{45, 101}, {60, 86}, {80, 86}, {89, 101}}, kRoof);
  c.FillRect(57, 104, 64, 110, kGlow);
  c.FillRect(58, 105, 63, 109, kWindow);
  // Rain over everything, slanting with the wind.
  Random rain(241);
  for (int i = 0; i < 260; ++i) {
    const double x = rain.Uniform() * 360 - 20;
    const double y = rain.Uniform() * 220 - 20;
    const int length = 3 + rain.Below(6);
    const uint8_t tone = static_cast<uint8_t>(kRain + 1 + rain.Below(2));
    for (int k = 0; k < length; ++k) {
      const int px = static_cast<int>(x - k * 0.35);
      const int py = static_cast<int>(y + k);
      if (px >= 0 && px < kWidth && py >= 0 && py < kHeight && (c.At(px, py) < kBolt || c.At(px, py) >= kBolt + 8)) {
        c.Set(px, py, tone);
      }
    }
  }
  art.SetPicture(volume::entries::kPulse, c);
}

}  // namespace tusk::art
