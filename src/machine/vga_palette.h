#pragma once
// The palette the display holds right after a mode switch, and the 6-bit to 8-bit
// conversion of palette intensities.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tusk::machine {

// 256 colours of three 6-bit intensities (red, green, blue), a byte each.
inline constexpr int kPaletteColours = 256;
inline constexpr int kPaletteBytes = kPaletteColours * 3;
using PaletteBytes = std::array<uint8_t, kPaletteBytes>;

// The standard VGA default palette: 16 text colours, 16 greys, nine 24-colour hue
// wheels (three brightnesses by three saturations), then 8 blacks.
const PaletteBytes& DefaultVgaPalette();

// A 6-bit intensity 0..63 as an 8-bit one; bytes above 63 use their low 6 bits, as the DAC does.
constexpr uint8_t Expand6To8(uint8_t v) { return static_cast<uint8_t>(((v & 63u) * 255u + 31u) / 63u); }

}  // namespace tusk::machine
