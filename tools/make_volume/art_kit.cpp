/*
 * Shared drawing kit for the artwork programs: colour maths on Rgb values in 0..1, a Palette
 * holding 256 six-bit triples, and a Canvas filled with spans or per-pixel callbacks and exported
 * as a picture entry. It also provides ordered dithering across palette ramps, hashed value noise
 * with fractal sums, and a seeded xorshift generator. Noise depends only on coordinates and seed,
 * and Random only on its seed, so a program draws the same pixels on every run. Scenes build ramps
 * with Palette::Ramp and choose indices within them with Dither.
 */
#include "art_kit.h"

#include <algorithm>
#include <cmath>

#include "volume/volume_builder.h"

namespace tusk::art {

// For example, 0xFFC890 gives (1.0, 200/255, 144/255).
Rgb Hex(uint32_t rgb) {
  return {static_cast<double>((rgb >> 16) & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
          static_cast<double>(rgb & 0xFF) / 255.0};
}

// t is not clamped. 0 gives a, 1 gives b, and values outside that range extrapolate.
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb Scale(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

double Luma(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Hermite ease of x between the edges, for example edges 0 and 20 with x 5 gives t 0.25 and a
// result of 0.15625.
double SmoothStep(double edge0, double edge1, double x) {
  const double t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

// The stops must ascend in at. t before the first stop or past the last one takes that end colour,
// and coincident stops yield the later colour.
Rgb Gradient(const std::vector<ColourStop>& stops, double t) {
  if (stops.empty()) return {};
  if (t <= stops.front().at) return stops.front().colour;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].at) {
      const double span = stops[i].at - stops[i - 1].at;
      return Mix(stops[i - 1].colour, stops[i].colour, span > 0 ? (t - stops[i - 1].at) / span : 1);
    }
  }
  return stops.back().colour;
}

namespace {

// Maps 0..1 to the levels 0..63, for example 0.5 becomes lround(31.5), which is 32.
uint8_t SixBit(double v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 63.0)); }

}  // namespace

void Palette::Set(int index, Rgb colour) { SetRaw(index, SixBit(colour.r), SixBit(colour.g), SixBit(colour.b)); }

void Palette::SetRaw(int index, uint8_t r, uint8_t g, uint8_t b) {
  // The index wraps, so 256 writes entry 0 and -1 writes entry 255. Levels above 63 are clamped.
  const size_t at = static_cast<size_t>(index & 255) * 3;
  bytes_[at] = std::min<uint8_t>(r, 63);
  bytes_[at + 1] = std::min<uint8_t>(g, 63);
  bytes_[at + 2] = std::min<uint8_t>(b, 63);
}

// The entries sample the gradient evenly from 0 to 1 inclusive, for example count 8 samples t = 0,
// 1/7, ..., 1. A count of 1 takes t = 0.
void Palette::Ramp(int first, int count, const std::vector<ColourStop>& stops) {
  for (int i = 0; i < count; ++i) {
    Set(first + i, Gradient(stops, count > 1 ? static_cast<double>(i) / (count - 1) : 0.0));
  }
}

Rgb Palette::Get(int index) const {
  const size_t at = static_cast<size_t>(index & 255) * 3;
  // Reverses the six-bit scaling, so a Set then Get round trip is quantized to 1/63.
  return {bytes_[at] / 63.0, bytes_[at + 1] / 63.0, bytes_[at + 2] / 63.0};
}

// Inclusive at both ends. Rows outside the picture are dropped, and columns are clipped to this
// canvas's own width.
void Canvas::HLine(int x0, int x1, int y, uint8_t c) {
  if (y < 0 || y >= kHeight) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_ - 1);
  for (int x = x0; x <= x1; ++x) pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, uint8_t c) {
  for (int y = y0; y <= y1; ++y) HLine(x0, x1, y, c);
}

// Even-odd scanline fill at the centre of each row, with an implied edge closing the last point
// back to the first. The half-open test counts a vertex that lies on a scanline once and ignores
// horizontal edges.
void Canvas::FillPolygon(const std::vector<Point>& points, uint8_t c) {
  if (points.size() < 3) return;
  std::vector<double> crossings;
  for (int y = 0; y < kHeight; ++y) {
    const double sy = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % points.size()];
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
        crossings.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Pixel x is inside when its centre x + 0.5 lies within [left, right).
      const int x0 = static_cast<int>(std::ceil(crossings[i] - 0.5));
      const int x1 = static_cast<int>(std::ceil(crossings[i + 1] - 0.5)) - 1;
      HLine(x0, x1, y, c);
    }
  }
}

// Uses the same pixel-centre rule per row, and rows whose centre is on or outside the ellipse stay
// untouched.
void Canvas::FillEllipse(double cx, double cy, double rx, double ry, uint8_t c) {
  for (int y = 0; y < kHeight; ++y) {
    const double dy = (y + 0.5 - cy) / ry;
    if (dy * dy >= 1) continue;
    const double half = rx * std::sqrt(1 - dy * dy);
    HLine(static_cast<int>(std::ceil(cx - half - 0.5)), static_cast<int>(std::ceil(cx + half - 0.5)) - 1, y, c);
  }
}

// A negative return leaves the pixel as it is, so callbacks can paint layers over earlier work.
void Canvas::Paint(const std::function<int(int, int)>& colour) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < width_; ++x) {
      const int c = colour(x, y);
      if (c >= 0) pixels_[static_cast<size_t>(y) * width_ + x] = static_cast<uint8_t>(c);
    }
  }
}

// Copies a kWidth-wide window starting at column x0, and columns past this canvas's right edge
// become 0.
Canvas Canvas::Cut(int x0) const {
  Canvas part(0, kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) part.Set(x, y, x0 + x < width_ ? At(x0 + x, y) : 0);
  }
  return part;
}

std::vector<uint8_t> Canvas::PictureEntry() const {
  std::vector<uint8_t> entry(volume::kPictureBytes);
  std::copy(volume::kDefaultPictureHeader.begin(), volume::kDefaultPictureHeader.end(), entry.begin());
  // Copies the first kWidth times kHeight pixels in row order after the default header.
  std::copy(pixels_.begin(), pixels_.begin() + kWidth * kHeight, entry.begin() + volume::kPictureHeaderBytes);
  return entry;
}

// The 8x8 threshold tiles every 8 pixels and returns (n + 0.5) / 64, strictly inside 0..1. For
// example, (0,0) gives about 0.008 and (1,0) about 0.508.
double Bayer(int x, int y) {
  static constexpr std::array<uint8_t, 64> kMatrix = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                                      12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                                      3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                                      15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
  return (kMatrix[static_cast<size_t>((y & 7) * 8 + (x & 7))] + 0.5) / 64.0;
}

// With count 8 and v 0.5, pos is 3.5, so the pixels with a threshold of 0.5 or more get step 4 and
// the rest get step 3, half each.
uint8_t Dither(int first, int count, double v, int x, int y) {
  const double pos = Clamp01(v) * (count - 1);
  // Adding the threshold before rounding down picks the upper colour with a frequency
  // equal to the fraction of the way to it.
  const int step = std::clamp(static_cast<int>(std::floor(pos + Bayer(x, y))), 0, count - 1);
  return static_cast<uint8_t>(first + step);
}

namespace {

// Unsigned multiplications wrap, and the xor-shift rounds spread every input bit across the 32-bit
// result.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Dividing by 2^32 puts every lattice value in [0, 1).
double Lattice(int x, int y, uint32_t seed) {
  return Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) / 4294967296.0;
}

double Fade(double t) { return t * t * (3 - 2 * t); }

}  // namespace

double Noise1(double x, uint32_t seed) { return Noise2(x, 0.0, seed); }

// Value noise: the four corner lattice values are blended bilinearly with faded weights, so the
// result stays in [0, 1) and equals the lattice value at integer points. floor keeps negative
// coordinates on the same lattice.
double Noise2(double x, double y, uint32_t seed) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const int ix = static_cast<int>(fx);
  const int iy = static_cast<int>(fy);
  const double tx = Fade(x - fx);
  const double ty = Fade(y - fy);
  const double a = Lattice(ix, iy, seed) + (Lattice(ix + 1, iy, seed) - Lattice(ix, iy, seed)) * tx;
  const double b = Lattice(ix, iy + 1, seed) + (Lattice(ix + 1, iy + 1, seed) - Lattice(ix, iy + 1, seed)) * tx;
  return a + (b - a) * ty;
}

double Fbm1(double x, int octaves, uint32_t seed) { return Fbm2(x, 0.0, octaves, seed); }

// Each octave halves the amplitude, scales the frequency by 2.03 and offsets the seed by 101.
// Dividing by the summed weights, for example 1.75 for three octaves, keeps the result in 0..1.
double Fbm2(double x, double y, int octaves, uint32_t seed) {
  double sum = 0;
  double weight = 0;
  double amplitude = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * Noise2(x, y, seed + static_cast<uint32_t>(i) * 101u);
    weight += amplitude;
    amplitude *= 0.5;
    x *= 2.03;
    y *= 2.03;
  }
  return sum / weight;
}

uint32_t Random::Next() {
  // xorshift32: small, fast, and the same everywhere.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// Always in [0, 1), since Next never reaches 2^32.
double Random::Uniform() { return Next() / 4294967296.0; }

// Returns 0..n-1, or 0 when n is not positive.
int Random::Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }

}  // namespace tusk::art
