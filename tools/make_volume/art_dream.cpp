// The colour-cycling picture: a dream sea under a striped sun, every colour but black
// and grey flowing as the palette turns. Palette 10 is one seamless loop: dark water
// hues crossed by three neon bands, so the turning palette reads as neon lines that
// sweep over the sea toward the viewer and as rings that spread from the sun. The sun,
// the mountains and the stars use colours 0 and 1, which the scene holds fixed.
//
// The sprite, a flying saucer, slides in over rows 100..176. There the sea's colour
// depends on the row alone, and the sprite's background is exactly that colour, so
// the sprite has no visible box and its smeared edge columns leave no trail.
#include <cmath>

#include "artwork.h"

namespace tusk::art {

namespace {

constexpr int kHorizon = 96;  // last row of the sky
constexpr double kSunX = 92;
constexpr double kSunY = 68;
constexpr double kSunR = 38;
constexpr int kSpriteWidth = 85;
constexpr int kSpriteHeight = 77;
constexpr int kSpriteTop = 100;  // the screen row the scene draws the sprite at
constexpr uint8_t kFixedBlack = 0;
constexpr uint8_t kFixedGrey = 1;

// A phase 0..256 of the loop as a flowing colour index 2..255 (0 and 1 are fixed).
uint8_t Flow(double phase) {
  int index = static_cast<int>(std::floor(std::fmod(std::fmod(phase, 256.0) + 256.0, 256.0)));
  if (index < 2) index = index == 0 ? 255 : 2;
  return static_cast<uint8_t>(index);
}

// The sea: rows farther away lie further along the loop, so as the palette turns each
// colour moves to the rows nearer the viewer.
uint8_t SeaIndex(int y) {
  const double depth = 16000.0 / (y + 0.5 - kHorizon + 20.0);
  return Flow(depth);
}

Palette MakeLoop() {
  Palette p;
  for (int i = 0; i < 256; ++i) {
    const double t = i / 256.0;
    // The dark water drifts through indigo, teal and plum once around the loop.
    const Rgb base =
        Gradient({{0.0, Hex(0x120636)}, {0.33, Hex(0x062A40)}, {0.66, Hex(0x2E0A3E)}, {1.0, Hex(0x120636)}}, t);
    Rgb colour = base;
    const struct {
      double at;
      Rgb core;
      Rgb glow;
    } bands[3] = {{0.16, Hex(0xFFE8F6), Hex(0xFF2E9A)},
                  {0.5, Hex(0xFFF6D8), Hex(0xFFA030)},
                  {0.83, Hex(0xE8FFFF), Hex(0x20D8FF)}};
    for (const auto& band : bands) {
      double d = std::fabs(t - band.at);
      d = std::min(d, 1.0 - d);
      const double glow = std::exp(-d * d / (2 * 0.035 * 0.035));
      const double core = std::exp(-d * d / (2 * 0.008 * 0.008));
      colour = Mix(colour, band.glow, glow * 0.9);
      colour = Mix(colour, band.core, core * 0.8);
    }
    p.Set(i, colour);
  }
  return p;
}

double SunRings(double x, double y) { return std::hypot(x - kSunX, (y - kSunY) * 1.15); }

double MountainTop(double x) {
  const double ridge = 14 * Fbm1(x / 26.0, 3, 71) + 10 * std::pow(std::sin(x / 320.0 * 3.14159 * 1.3 + 0.4), 2);
  return kHorizon + 1 - ridge;
}

Canvas DrawSea() {
  Canvas c;
  c.Paint([](int x, int y) {
    const double px = x + 0.5;
    const double py = y + 0.5;
    if (y > kHorizon) {
      // The sun's reflection: dashes of grey in a column below it, outside the
      // saucer's rows and columns.
      const double depth = py - kHorizon;
      const double half = 6 + depth * 0.28;
      if (x < 170 && std::fabs(px - kSunX) < half) {
        const double n = Noise2(px / (3 + depth * 0.08), y * 0.7, 73);
        if (n > 0.55 + 0.35 * std::fabs(px - kSunX) / half + depth * 0.002) return kFixedGrey;
      }
      return SeaIndex(y);
    }
    if (py >= MountainTop(px)) return kFixedBlack;
    const double r = SunRings(px, py);
    if (r < kSunR) {
      // The striped sun: slits that widen toward the horizon show the rings behind.
      const double below = (py - (kSunY - kSunR * 0.05)) / (kHorizon - kSunY);
      if (below > 0) {
        const double period = 7.0;
        const double slit = 0.8 + below * 3.6;
        const double phase = std::fmod(py - kSunY + kSunR * 0.05, period);
        if (phase >= 0 && phase < slit) return Flow(64 - r * 2.2);
      }
      return kFixedGrey;
    }
    // The sky: rings that spread from the sun as the palette turns.
    return Flow(64 - r * 2.2 + 20 * Fbm2(px / 60, py / 40, 3, 79));
  });
  // Stars in the dark corners of the sky.
  Random random(83);
  for (int i = 0; i < 46; ++i) {
    const int x = 150 + random.Below(170);
    const int y = random.Below(60);
    c.Set(x, y, kFixedGrey);
  }
  return c;
}

std::vector<uint8_t> DrawSaucer(const Canvas& sea) {
  std::vector<uint8_t> sprite(4 + kSpriteWidth * kSpriteHeight);
  sprite[0] = kSpriteWidth;
  sprite[2] = kSpriteHeight;
  auto at = [&](int x, int y) -> uint8_t& { return sprite[4 + static_cast<size_t>(y) * kSpriteWidth + x]; };
  const double cx = 42.5;
  for (int y = 0; y < kSpriteHeight; ++y) {
    for (int x = 0; x < kSpriteWidth; ++x) {
      // The sea's colour of this row: the background that hides the sprite's box.
      at(x, y) = sea.At(200, kSpriteTop + y);
    }
  }
  for (int y = 0; y < kSpriteHeight; ++y) {
    for (int x = 1; x < kSpriteWidth - 1; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      // The beam, flowing down; thinner toward the sea.
      const double beam_top = 33;
      if (py > beam_top && py < 74) {
        const double t = (py - beam_top) / (74 - beam_top);
        const double half = 7 + t * 20;
        if (std::fabs(px - cx) < half) {
          const double edge = std::fabs(px - cx) / half;
          const double density = (0.75 - 0.35 * t) * (1 - edge * edge);
          if (Bayer(x, y) < density) at(x, y) = Flow(200 + py * 3.0);
        }
      }
      // The splash where the beam meets the sea.
      const double splash = std::hypot((px - cx) / 30.0, (py - 73.0) / 3.2);
      if (splash < 1 && Bayer(x, y) < 0.6 * (1 - splash)) at(x, y) = kFixedGrey;
      // The dome: glass that mirrors the flowing sky.
      const double dome = std::hypot((px - cx) / 14.0, (py - 20.0) / 13.0);
      if (py < 20.5 && dome < 1) {
        at(x, y) = dome > 0.86 ? kFixedBlack : Flow(120 - py * 4.0 + px * 0.6);
        if (dome < 0.5 && px < cx - 2 && py < 14 && py > 10) at(x, y) = kFixedGrey;
      }
      // The hull: grey above, darkening to black below, its rim set with lights.
      const double hull = std::hypot((px - cx) / 40.5, (py - 26.0) / 8.5);
      if (hull < 1) {
        const double shade = (py - 18.0) / 16.0;  // 0 at the top, 1 at the bottom
        uint8_t c = Bayer(x, y) < (0.62 - shade) * 5.0 ? kFixedGrey : kFixedBlack;
        if (hull > 0.93) c = kFixedBlack;
        if (std::fabs(py - 25.5) < 0.6) c = kFixedBlack;
        at(x, y) = c;
      }
      // The underside and the beam's mouth.
      const double under = std::hypot((px - cx) / 14.0, (py - 31.0) / 4.0);
      if (under < 1) at(x, y) = under < 0.55 ? kFixedGrey : kFixedBlack;
    }
  }
  // Lights around the rim, each a different step of the loop so they chase.
  for (int k = 0; k < 9; ++k) {
    const double a = -0.92 + k * (1.84 / 8);
    const int lx = static_cast<int>(std::lround(cx + std::sin(a) * 34.0));
    const int ly = 27;
    const uint8_t colour = Flow(k * 28.0 + 10);
    for (int dy = 0; dy < 3; ++dy) {
      for (int dx = -1; dx <= 2; ++dx) {
        if ((dy == 0 || dy == 2) && (dx == -1 || dx == 2)) continue;  // rounded corners
        at(lx + dx, ly + dy) = colour;
      }
    }
  }
  return sprite;
}

}  // namespace

void DrawDreamSea(const Fonts&, Artwork& art) {
  const Canvas sea = DrawSea();
  art.SetPalette(volume::entries::kCyclePalette, MakeLoop());
  art.SetPicture(volume::entries::kCycle, sea);
  art.SetEntry(volume::entries::kSprite, DrawSaucer(sea));
}

}  // namespace tusk::art
