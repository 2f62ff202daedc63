// The panorama: a lake at dusk, drawn 640 pixels wide and cut into pictures 1 and 2,
// so column 319 of the one runs on into column 0 of the other. Picture 2 stays as the
// background of both object scenes: under palette 5 (the duck) it is dusk, under
// palette 9 (the rocket) the same picture is the lake by night, with stars that dusk
// hides in the sky's own colour and a moon where the sun was. Indices 3..63 are left
// to the objects' shading ramps. Run-length pictures: flat shapes, long runs.
#include <cmath>

#include "artwork.h"

namespace tusk::art {

namespace {

constexpr int kStripWidth = 640;
constexpr int kWaterTop = 138;  // first row of the lake

// Colour indices shared by palettes 5 and 9.
enum : uint8_t {
  kBlack = 0,
  kSky = 64,    // 32 bands, top to horizon
  kStar = 96,   // 16: a star in sky band k; dusk shows the band's colour
  kDisc = 112,  // the sun, by night the moon
  kHalo = 113,  // 2 rings around it
  kFar = 116,   // far mountains, 2 tones
  kMid = 118,   // nearer hills, 2 tones
  kLand = 120,  // the near shore and trees
  kLandLit = 121,
  kWater = 128,       // 16 bands, horizon to the bottom
  kReflectFar = 144,  // the mountains in the water
  kReflectMid = 145,
  kReflectLand = 146,
  kGlint = 148,    // 4: the sun's path on the water
  kShimmer = 152,  // 2: light on the ripples
  kWall = 164,
  kWallLit = 165,
  kRoof = 166,
  kRoofLit = 167,
  kWindow = 168,
  kDoor = 169,
  kChimney = 170,
  kSmoke = 171,
  kJetty = 172,
  kPost = 173,
  kReed = 174,
  kBird = 176,
  kTitle = 177,
  kTitleShadow = 178,
  kTitleEdge = 179,
  kTitleBand = 180,
  kTitleLow = 181,
  kEveningStar = 186,
  kWindowGlow = 187,
};

constexpr int kSkyBands = 32;
constexpr int kWaterBands = 16;

// Sky band of row y: a posterised gradient whose band edges interleave by rows.
int SkyBand(int y) {
  static constexpr double kRowDither[4] = {0.0, 0.5, 0.25, 0.75};
  const double t = static_cast<double>(y) / kWaterTop * kSkyBands + kRowDither[y & 3] - 0.375;
  return std::clamp(static_cast<int>(std::floor(t)), 0, kSkyBands - 1);
}

int WaterBand(int y) {
  static constexpr double kRowDither[4] = {0.0, 0.5, 0.25, 0.75};
  const double t = static_cast<double>(y - kWaterTop) / (kHeight - kWaterTop) * kWaterBands + kRowDither[y & 3] - 0.375;
  return std::clamp(static_cast<int>(std::floor(t)), 0, kWaterBands - 1);
}

// Ridge lines: the row where each layer begins at global column x. The far range is
// a row of peaks, each with a face turned to the sun that catches its light.
struct Peak {
  double x;
  double top;
  double slope;
};

const std::vector<Peak>& FarPeaks() {
  static const std::vector<Peak> kPeaks = [] {
    std::vector<Peak> list;
    Random random(11);
    for (double x = -30; x < 700; x += 48 + random.Uniform() * 50) {
      list.push_back({x, 82 + random.Uniform() * 28, 0.45 + random.Uniform() * 0.4});
    }
    return list;
  }();
  return kPeaks;
}

// The peak whose flank is highest at x, and that height.
const Peak& FarPeakAt(double x, double& ridge) {
  const Peak* best = &FarPeaks().front();
  ridge = 1e9;
  for (const Peak& p : FarPeaks()) {
    const double y = p.top + std::fabs(x - p.x) * p.slope;
    if (y < ridge) {
      ridge = y;
      best = &p;
    }
  }
  ridge += (Fbm1(x / 9.0, 2, 13) - 0.5) * 3.0;
  return *best;
}

double FarRidge(double x) {
  double ridge = 0;
  FarPeakAt(x, ridge);
  return ridge;
}

double MidRidge(double x) {
  const double f = Fbm1(x / 40.0, 3, 23);
  // Hills on the left half and a low rise far right; open water in the middle.
  const double left = SmoothStep(330, 230, x);
  const double right = SmoothStep(520, 600, x) * 0.6;
  return kWaterTop - (4 + 22 * f) * std::max(left, right) - 0.5;
}

// The near shore of the left picture, under the cabin.
double ShoreRidge(double x) {
  if (x > 214) return 1000;
  const double hill = 112 + 0.0016 * (x - 92) * (x - 92);
  const double fall = x > 150 ? (x - 150) * (x - 150) * 0.006 : 0;
  return std::min(hill + fall, 141.0);
}

constexpr double kSunX = 552;
constexpr double kSunY = 108;
constexpr double kSunR = 17;

void DrawSky(Canvas& c) {
  c.Paint([](int, int y) { return y < kWaterTop ? kSky + SkyBand(y) : -1; });
  c.FillEllipse(kSunX, kSunY, kSunR + 24, kSunR + 20, kHalo + 1);
  c.FillEllipse(kSunX, kSunY, kSunR + 11, kSunR + 10, kHalo);
  c.FillEllipse(kSunX, kSunY, kSunR, kSunR, kDisc);
}

void DrawLand(Canvas& c) {
  c.Paint([](int x, int y) {
    if (y >= kWaterTop) return -1;
    const double gx = x + 0.5;
    if (y + 0.5 >= ShoreRidge(gx)) return static_cast<int>(kLand);
    if (y + 0.5 >= MidRidge(gx)) return kMid + (y + 0.5 < MidRidge(gx) + 3 ? 1 : 0);
    double ridge = 0;
    const Peak& peak = FarPeakAt(gx, ridge);
    if (y + 0.5 >= ridge) {
      // The flank facing the sun, a wedge below the peak's right-hand ridge.
      const double dx = gx - peak.x;
      const double dy = y + 0.5 - peak.top;
      const bool lit = dx > 0 && dy < dx * peak.slope * 2.6 && peak.x < kSunX;
      const bool lit_left = dx < 0 && dy < -dx * peak.slope * 2.6 && peak.x > kSunX;
      return kFar + (lit || lit_left ? 1 : 0);
    }
    return -1;
  });
}

void DrawWater(Canvas& c) {
  c.Paint([](int x, int y) {
    if (y < kWaterTop) return -1;
    const double gx = x + 0.5;
    const double depth = y + 0.5 - kWaterTop;
    // Reflections: the layers mirrored at the waterline, squashed, with a ripple.
    const double ripple = 1.5 * std::sin(y * 1.7) * std::min(1.0, depth / 20);
    const double rx = gx + ripple;
    if (depth < (kWaterTop - ShoreRidge(rx)) * 0.8) return static_cast<int>(kReflectLand);
    if (depth < (kWaterTop - MidRidge(rx)) * 0.7) return static_cast<int>(kReflectMid);
    if (depth < (kWaterTop - FarRidge(rx)) * 0.55) return static_cast<int>(kReflectFar);
    // The sun's path: broken dashes that widen toward the viewer.
    const double half = 5 + depth * 0.5;
    if (std::fabs(gx - kSunX) < half) {
      const double gap = Noise2(gx / (5 + depth * 0.2), y * 0.9, 31);
      const double edge = std::fabs(gx - kSunX) / half;
      if (gap > 0.35 + 0.45 * edge) return kGlint + std::min(3, static_cast<int>(depth / 16));
    }
    return kWater + WaterBand(y);
  });
}

void DrawPine(Canvas& c, double x, double base, double height, uint8_t colour) {
  const double width = height * 0.42;
  for (int tier = 0; tier < 3; ++tier) {
    const double top = base - height + tier * height * 0.24;
    const double bottom = base - height * 0.12 - (2 - tier) * height * 0.18;
    const double w = width * (0.55 + 0.22 * tier);
    c.FillPolygon({{x, top}, {x + w, bottom}, {x - w, bottom}}, colour);
  }
  c.FillRect(static_cast<int>(x - 1), static_cast<int>(base - height * 0.14), static_cast<int>(x),
             static_cast<int>(base), colour);
}

void DrawCabin(Canvas& c) {
  // A log cabin on the hill, its window lit, smoke drifting from the chimney.
  const double x0 = 70;
  const double x1 = 110;
  const double ground = 116;
  c.FillRect(static_cast<int>(x0), 100, static_cast<int>(x1), static_cast<int>(ground), kWall);
  c.FillRect(static_cast<int>(x1) - 13, 100, static_cast<int>(x1), static_cast<int>(ground), kWallLit);
  c.FillPolygon({{x0 - 5, 101}, {x0 + 14, 84}, {x1 - 6, 84}, {x1 + 5, 101}}, kRoof);
  c.FillPolygon({{x1 - 6, 84}, {x1 + 5, 101}, {x1 - 4, 101}}, kRoofLit);
  c.FillRect(97, 77, 101, 88, kChimney);
  c.FillRect(78, 104, 85, 110, kWindowGlow);
  c.FillRect(79, 105, 84, 109, kWindow);
  c.FillRect(91, 105, 96, static_cast<int>(ground), kDoor);
  const double puffs[][3] = {{99, 72, 3}, {96, 65, 4}, {91, 57, 5}, {84, 48, 6}};
  for (const auto& p : puffs) c.FillEllipse(p[0], p[1], p[2] * 1.3, p[2], kSmoke);
}

void DrawJetty(Canvas& c) {
  c.FillRect(150, 139, 232, 140, kJetty);
  for (int x = 162; x <= 232; x += 14) c.FillRect(x, 141, x + 1, 147, kPost);
}

void DrawReeds(Canvas& c, double x0, double x1, uint32_t seed, double base) {
  Random random(seed);
  for (double x = x0; x < x1; x += 2 + random.Uniform() * 3) {
    const double h = 14 + random.Uniform() * 26;
    const double lean = (random.Uniform() - 0.5) * 10;
    c.FillPolygon({{x, base}, {x + 1.6, base}, {x + 1 + lean, base - h}}, kReed);
    if (random.Uniform() < 0.25) c.FillEllipse(x + 0.6 + lean * 0.7, base - h * 0.72, 1.4, 4, kReed);
  }
}

void DrawBird(Canvas& c, double x, double y, double span) {
  c.FillPolygon({{x - span, y - span * 0.4}, {x, y + 0.9}, {x + span, y - span * 0.5}, {x, y - 0.6}}, kBird);
}

void DrawTitle(Canvas& c, const Fonts& fonts) {
  const TextMask text = fonts.sans_bold.Render("TUSK", 66, true, 4);
  const int left = 196 - text.width / 2;
  const int top = 18;
  for (int y = 0; y < text.height; ++y) {
    for (int x = 0; x < text.width; ++x) {
      if (text.At(x, y) < 128) continue;
      c.Set(left + x + 3, top + y + 3, kTitleShadow);
    }
  }
  for (int y = 0; y < text.height; ++y) {
    for (int x = 0; x < text.width; ++x) {
      if (text.At(x, y) < 128) continue;
      // Bands of colour by row, light above and sunset below, like chrome lettering;
      // whole rows of one colour cost the run-length picture nothing.
      const double t = static_cast<double>(y) / text.height;
      const uint8_t colour = t < 0.5 ? kTitle : (t < 0.58 ? kTitleBand : (t < 0.78 ? kTitleEdge : kTitleLow));
      c.Set(left + x, top + y, colour);
    }
  }
}

// Adds small details (ripples, stars) one at a time while the picture still fits its
// entry, so each half uses its budget without going over it.
template <typename Detail>
void AddWhileFits(Canvas& strip, int half, uint32_t budget, int tries, Detail&& detail) {
  for (int i = 0; i < tries; ++i) {
    Canvas saved = strip;
    detail(i);
    if (RleBytes(strip.Cut(half * kWidth)) > budget) strip = saved;
  }
}

Palette MakePalette(bool night) {
  Palette p;
  // The object's shading ramp, 3 (facing the light) to 63 (edge-on).
  if (!night) {
    p.Ramp(3, 61,
           {{0.0, Hex(0xFFFCE8)},
            {0.18, Hex(0xFFE680)},
            {0.45, Hex(0xF2B22A)},
            {0.72, Hex(0xB86414)},
            {1.0, Hex(0x4A1E08)}});
  } else {
    p.Ramp(3, 61,
           {{0.0, Hex(0xFFFFFF)},
            {0.2, Hex(0xC8D0DC)},
            {0.5, Hex(0x8088A0)},
            {0.78, Hex(0x5A3048)},
            {1.0, Hex(0x3A0812)}});
  }
  const std::vector<ColourStop> sky =
      night ? std::vector<ColourStop>{{0.0, Hex(0x010208)},
                                      {0.45, Hex(0x08102A)},
                                      {0.8, Hex(0x142650)},
                                      {1.0, Hex(0x24406E)}}
            : std::vector<ColourStop>{{0.0, Hex(0x1A1040)},  {0.3, Hex(0x3C1C66)}, {0.55, Hex(0x7A2C78)},
                                      {0.75, Hex(0xC44A70)}, {0.9, Hex(0xF07E5C)}, {1.0, Hex(0xFFB870)}};
  p.Ramp(kSky, kSkyBands, sky);
  for (int k = 0; k < 16; ++k) {
    const double twinkle = 0.75 + 0.25 * ((k * 7) % 5) / 4.0;
    p.Set(kStar + k, night ? Scale(Hex(0xF4F0FF), twinkle) : p.Get(kSky + k));
  }
  p.Set(kEveningStar, night ? Hex(0xFFFFF0) : Hex(0xFFF4D8));
  p.Set(kDisc, night ? Hex(0xF4F0DC) : Hex(0xFFE27A));
  p.Set(kHalo, night ? Hex(0x3A5480) : Hex(0xFFA860));
  p.Set(kHalo + 1, night ? Hex(0x2C4672) : Hex(0xFF9860));
  p.Set(kFar, night ? Hex(0x1C2A4C) : Hex(0x6A3478));
  p.Set(kFar + 1, night ? Hex(0x2A3C64) : Hex(0x9C4A86));
  p.Set(kMid, night ? Hex(0x0E1630) : Hex(0x42204E));
  p.Set(kMid + 1, night ? Hex(0x16203E) : Hex(0x5A2C5C));
  p.Set(kLand, night ? Hex(0x04060E) : Hex(0x24122C));
  p.Set(kLandLit, night ? Hex(0x0A0E1C) : Hex(0x3A1C3A));
  const std::vector<ColourStop> water =
      night ? std::vector<ColourStop>{{0.0, Hex(0x1A2E54)}, {1.0, Hex(0x02040C)}}
            : std::vector<ColourStop>{
                  {0.0, Hex(0xD86A64)}, {0.25, Hex(0x9A3C6C)}, {0.6, Hex(0x4A1E58)}, {1.0, Hex(0x160A2A)}};
  p.Ramp(kWater, kWaterBands, water);
  p.Set(kReflectFar, night ? Hex(0x142240) : Hex(0x5A2A66));
  p.Set(kReflectMid, night ? Hex(0x0A1228) : Hex(0x3A1A48));
  p.Set(kReflectLand, night ? Hex(0x03050C) : Hex(0x1C0E24));
  for (int k = 0; k < 4; ++k) {
    p.Set(kGlint + k, night ? Mix(Hex(0xE8ECF4), Hex(0x5A7098), k / 3.0) : Mix(Hex(0xFFE890), Hex(0xE86A50), k / 3.0));
  }
  p.Set(kShimmer, night ? Hex(0x3A5680) : Hex(0xF0947A));
  p.Set(kShimmer + 1, night ? Hex(0x2A4068) : Hex(0xB85878));
  p.Set(kWall, night ? Hex(0x140E18) : Hex(0x4A2430));
  p.Set(kWallLit, night ? Hex(0x1C141E) : Hex(0x8A4034));
  p.Set(kRoof, night ? Hex(0x0C0810) : Hex(0x2A1224));
  p.Set(kRoofLit, night ? Hex(0x181018) : Hex(0x6A2C34));
  p.Set(kWindow, night ? Hex(0xFFE08A) : Hex(0xFFD070));
  p.Set(kWindowGlow, night ? Hex(0xC08040) : Hex(0xC8703A));
  p.Set(kDoor, night ? Hex(0x0A0608) : Hex(0x2A1018));
  p.Set(kChimney, night ? Hex(0x100C12) : Hex(0x3A1A28));
  p.Set(kSmoke, night ? Hex(0x202838) : Hex(0x8A5A8A));
  p.Set(kJetty, night ? Hex(0x0C0A10) : Hex(0x5A2A3A));
  p.Set(kPost, night ? Hex(0x08060C) : Hex(0x2A1220));
  p.Set(kReed, night ? Hex(0x020306) : Hex(0x12081A));
  p.Set(kBird, night ? Hex(0x02030A) : Hex(0x2A1238));
  p.Set(kTitle, Hex(0xFFF2D6));
  p.Set(kTitleBand, Hex(0xFFE0A0));
  p.Set(kTitleEdge, Hex(0xFFA860));
  p.Set(kTitleLow, Hex(0xF06A6A));
  p.Set(kTitleShadow, Hex(0x2A0E3A));
  return p;
}

}  // namespace

void DrawPanorama(const Fonts& fonts, Artwork& art) {
  Canvas strip(0, kStripWidth);
  DrawSky(strip);
  DrawLand(strip);
  DrawWater(strip);
  // The near shore: pines around the cabin, the jetty, an island with three trees.
  Random random(5);
  for (double x = 6; x < 64; x += 9 + random.Uniform() * 6) {
    DrawPine(strip, x, ShoreRidge(x) + 3, 24 + random.Uniform() * 14, kLand);
  }
  for (double x = 122; x < 176; x += 10 + random.Uniform() * 7) {
    DrawPine(strip, x, ShoreRidge(x) + 3, 18 + random.Uniform() * 12, kLand);
  }
  DrawCabin(strip);
  DrawJetty(strip);
  strip.FillPolygon({{396, kWaterTop + 0.5}, {404, kWaterTop - 3.0}, {438, kWaterTop - 4.0}, {452, kWaterTop + 0.5}},
                    kLand);
  DrawPine(strip, 410, kWaterTop - 2, 22, kLand);
  DrawPine(strip, 421, kWaterTop - 3, 28, kLand);
  DrawPine(strip, 433, kWaterTop - 2, 18, kLand);
  DrawReeds(strip, 0, 40, 7, 200);
  DrawReeds(strip, 586, 640, 9, 200);
  DrawBird(strip, 92, 30, 4);
  DrawBird(strip, 104, 38, 3);
  DrawBird(strip, 80, 42, 3);
  DrawTitle(strip, fonts);
  strip.Set(320 + 58, 24, kEveningStar);

  const uint32_t budget[2] = {volume::Entry(1).size, volume::Entry(2).size};
  // Stars (only the night shows them) and ripples of light, while each half fits.
  Random stars(17);
  AddWhileFits(strip, 1, budget[1] - 500, 320, [&](int) {
    const int x = 320 + stars.Below(320);
    const int y = stars.Below(74);
    if (strip.At(x, y) >= kSky && strip.At(x, y) < kSky + 16)
      strip.Set(x, y, static_cast<uint8_t>(kStar + (strip.At(x, y) - kSky)));
  });
  for (int half = 0; half < 2; ++half) {
    Random ripples(41 + static_cast<uint32_t>(half));
    AddWhileFits(strip, half, budget[half] - 40, 400, [&](int) {
      const int x = half * 320 + ripples.Below(320);
      const int y = kWaterTop + 3 + ripples.Below(kHeight - kWaterTop - 3);
      const int length = 3 + static_cast<int>((y - kWaterTop) * 0.2) + ripples.Below(6);
      for (int k = 0; k < length; ++k) {
        const uint8_t under = strip.At(std::min(x + k, kStripWidth - 1), y);
        if (under >= kWater && under < kWater + kWaterBands) {
          strip.Set(x + k, y, static_cast<uint8_t>(under < kWater + 6 ? kShimmer : kShimmer + 1));
        }
      }
    });
  }
  art.SetPicture(volume::entries::kPanoramaLeft, strip.Cut(0));
  art.SetPicture(volume::entries::kPanoramaRight, strip.Cut(kWidth));
  art.SetPalette(volume::entries::kPanoramaPalette, MakePalette(false));
  art.SetPalette(volume::entries::kRocketPalette, MakePalette(true));
}

}  // namespace tusk::art
