/*
 * Builds the default palette once. Build writes 16 text colours, then 16 greys from entry 16, then
 * nine hue wheels of 24 colours from entry 32, each one through HueWheel.
 */
#include "machine/vga_palette.h"

namespace tusk::machine {

namespace {

// One hue wheel of 24 colours from five levels, lowest first: from blue through
// magenta, red, yellow, green and cyan back towards blue.
void HueWheel(PaletteBytes& p, int first, const std::array<uint8_t, 5>& a) {
  const uint8_t lo = a[0];
  const uint8_t hi = a[4];
  for (int i = 0; i < 24; ++i) {
    // Six segments of four colours: i % 4 steps a rising component through a[0..3] and a falling
    // one through a[4..1], and any other component stays at lo or hi. Index 5 gives red hi, blue
    // a[3] and green lo.
    const int seg = i / 4;
    const uint8_t up = a[static_cast<size_t>(i % 4)];        // rising component
    const uint8_t down = a[static_cast<size_t>(4 - i % 4)];  // falling component
    uint8_t r = lo, g = lo, b = lo;
    switch (seg) {
      case 0:
        r = up;
        b = hi;
        break;  // blue -> magenta
      case 1:
        r = hi;
        b = down;
        break;  // magenta -> red
      case 2:
        r = hi;
        g = up;
        break;  // red -> yellow
      case 3:
        g = hi;
        r = down;
        break;  // yellow -> green
      case 4:
        g = hi;
        b = up;
        break;  // green -> cyan
      default:
        b = hi;
        g = down;
        break;  // cyan -> blue
    }
    // Entry first + i takes three bytes: red, green, blue.
    const size_t at = static_cast<size_t>((first + i) * 3);
    p[at] = r;
    p[at + 1] = g;
    p[at + 2] = b;
  }
}

PaletteBytes Build() {
  PaletteBytes p{};
  constexpr uint8_t kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (size_t i = 0; i < 16; ++i) {
    for (size_t c = 0; c < 3; ++c) p[i * 3 + c] = kText[i][c];
  }
  constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (size_t i = 0; i < 16; ++i) {
    // Greys set all three intensities equal, at entries 16..31.
    for (size_t c = 0; c < 3; ++c) p[(16 + i) * 3 + c] = kGreys[i];
  }
  const std::array<std::array<uint8_t, 5>, 9> levels = {{
      {0, 16, 31, 47, 63},
      {31, 39, 47, 55, 63},
      {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},
      {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},
      {8, 10, 12, 14, 16},
      {11, 12, 13, 15, 16},
  }};
  // Wheel w fills 24 entries from 32 + 24w, so the ninth wheel, w = 8, ends at entry 247.
  for (int w = 0; w < 9; ++w) HueWheel(p, 32 + w * 24, levels[static_cast<size_t>(w)]);
  return p;  // 248..255 stay black
}

}  // namespace

const PaletteBytes& DefaultVgaPalette() {
  // A function-local static: it is built on the first call, and the same object is returned by
  // reference after that.
  static const PaletteBytes kPalette = Build();
  return kPalette;
}

}  // namespace tusk::machine
