#pragma once
// The drawing kit of the default artwork: 6-bit palettes built from colour ramps, a
// 320 x 200 indexed canvas with filled shapes, ordered dithering and a fixed-seed
// noise. Everything is deterministic: the same calls give the same bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/vga_palette.h"

namespace tusk::art {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;

// A colour with components 0..1.
struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

Rgb Hex(uint32_t rgb);  // 0xRRGGBB
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Scale(Rgb c, double k);
double Luma(Rgb c);  // 0..1, Rec. 601 weights

struct ColourStop {
  double at;  // 0..1
  Rgb colour;
};

// The colour at `t` along stops sorted by position (clamped at both ends).
Rgb Gradient(const std::vector<ColourStop>& stops, double t);

// A palette of 256 colours, 6 bits a component.
class Palette {
 public:
  void Set(int index, Rgb colour);
  void SetRaw(int index, uint8_t r, uint8_t g, uint8_t b);
  // `count` colours from `first`, evenly along `stops` from t = 0 to t = 1.
  void Ramp(int first, int count, const std::vector<ColourStop>& stops);
  Rgb Get(int index) const;
  const machine::PaletteBytes& Bytes() const { return bytes_; }
  std::vector<uint8_t> Entry() const { return {bytes_.begin(), bytes_.end()}; }

 private:
  machine::PaletteBytes bytes_{};
};

struct Point {
  double x = 0;
  double y = 0;
};

// A picture of colour indices, 200 rows of `width` pixels (320 for a picture; the
// panorama is drawn 640 wide and cut in two).
class Canvas {
 public:
  explicit Canvas(uint8_t fill = 0, int width = kWidth)
      : width_(width), pixels_(static_cast<size_t>(width) * kHeight, fill) {}
  int Width() const { return width_; }
  uint8_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && x < width_ && y >= 0 && y < kHeight) pixels_[static_cast<size_t>(y) * width_ + x] = c;
  }
  void Fill(uint8_t c) { std::fill(pixels_.begin(), pixels_.end(), c); }
  void HLine(int x0, int x1, int y, uint8_t c);              // inclusive, clipped
  void FillRect(int x0, int y0, int x1, int y1, uint8_t c);  // inclusive, clipped
  // Pixels whose centres lie inside the polygon (even-odd rule).
  void FillPolygon(const std::vector<Point>& points, uint8_t c);
  void FillEllipse(double cx, double cy, double rx, double ry, uint8_t c);
  // Every pixel for which `colour(x, y)` returns 0..255; negative leaves it.
  void Paint(const std::function<int(int, int)>& colour);
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  // Columns x0 .. x0 + 319 as a picture.
  Canvas Cut(int x0) const;
  // The 64004 bytes of a picture entry: the head this program writes, then the pixels.
  std::vector<uint8_t> PictureEntry() const;

 private:
  int width_;
  std::vector<uint8_t> pixels_;
};

// The ordered-dither threshold at (x, y), in [0, 1): an 8 x 8 Bayer matrix.
double Bayer(int x, int y);

// Index `first` + the ramp position of `v` (0..1) over `count` colours, dithered.
uint8_t Dither(int first, int count, double v, int x, int y);

// Smooth deterministic noise in [0, 1]: value noise on an integer lattice, and its
// sum over octaves. `seed` picks an independent field.
double Noise1(double x, uint32_t seed);
double Noise2(double x, double y, uint32_t seed);
double Fbm1(double x, int octaves, uint32_t seed);
double Fbm2(double x, double y, int octaves, uint32_t seed);
// A fixed-seed generator for placing things (stars, reeds, ...).
class Random {
 public:
  explicit Random(uint32_t seed) : state_((seed * 2654435761u + 0x9E3779B9u) | 1u) {}
  uint32_t Next();
  double Uniform();  // [0, 1)
  int Below(int n);  // 0 .. n-1

 private:
  uint32_t state_;
};

double Clamp01(double v);
double SmoothStep(double edge0, double edge1, double x);

}  // namespace tusk::art
