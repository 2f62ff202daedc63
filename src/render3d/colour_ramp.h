#pragma once
// Writing one row's colour ramp, the inside of every span the triangle filler draws:
// column x of the ramp gets bits 16..23 of colour + (x - first) * step, the sums wrapping
// modulo 2^32, which is exactly what adding the step once a column gives.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "render3d/fixed_point.h"
#include "render3d/triangle_filler.h"

// GCC's and clang's vector extensions (also em++'s) write sixteen columns at a time, and
// the filler draws four rows at a time, where the target has vector registers (SSE2,
// NEON, WebAssembly SIMD); without them the same code would be spelled out lane by lane,
// slower than one column and one row at a time. The byte order of a 32-bit lane is taken
// to be little-endian.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ &&                            \
    (defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__))
#define TUSK_RENDER3D_VECTORS 1
#else
#define TUSK_RENDER3D_VECTORS 0
#endif

namespace tusk::render3d {

// Columns first..last (0 <= first <= last <= 319) of the 320-byte row, one at a time.
inline void WriteRampByColumn(uint8_t* row, int32_t first, int32_t last, int32_t colour, int32_t step) {
  for (int32_t x = first; x <= last; ++x) {
    row[x] = ColourByte(colour);
    colour = WrapAdd(colour, step);
  }
}

#if TUSK_RENDER3D_VECTORS

namespace ramp_detail {

using Words = uint32_t __attribute__((vector_size(16)));
inline constexpr int32_t kWindow = 16;

// Window masks: 16 bytes loaded from offset 16 - lead are set from byte `lead` on; from
// offset 31 - tail they are set up to byte `tail`.
alignas(16) inline constexpr uint8_t kMaskBytes[48] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

inline Words Load(const uint8_t* from) {
  Words words;
  std::memcpy(&words, from, sizeof words);
  return words;
}
inline void Store(uint8_t* to, Words words) { std::memcpy(to, &words, sizeof words); }

// Sixteen columns' colours as four lanes of four: lane i of `near` holds column 4i, and
// each further step the next column, so that the colour byte of column 4i + j lands in
// byte j of lane i (little-endian): shifts, masks and ors, which every vector unit has.
[[gnu::always_inline]] inline Words NearColumns(uint32_t colour, uint32_t step) {
  return Words{colour, colour + 4 * step, colour + 8 * step, colour + 12 * step};
}
[[gnu::always_inline]] inline Words RampBytes(Words near, uint32_t step) {
  const Words second = near + step;
  const Words third = second + step;
  const Words fourth = third + step;
  return ((near >> 16) & 0xFFu) | ((second >> 8) & 0xFF00u) | (third & 0xFF0000u) | ((fourth << 8) & 0xFF000000u);
}
// The colour bytes of sixteen columns, the first with `colour`.
[[gnu::always_inline]] inline Words RampBytes(uint32_t colour, uint32_t step) {
  return RampBytes(NearColumns(colour, step), step);
}

// Columns window + lead .. window + tail (0 <= lead, tail <= 15) of a 16-byte window of
// the row get `ramp`; the window's other bytes are written back as they were read.
[[gnu::always_inline]] inline void WriteWindow(uint8_t* row, int32_t window, int32_t lead, int32_t tail, Words ramp) {
  const Words inside = Load(kMaskBytes + kWindow - lead) & Load(kMaskBytes + 2 * kWindow - 1 - tail);
  const Words old = Load(row + window);
  Store(row + window, (old & ~inside) | (ramp & inside));
}

// Ramps of more than 16 columns: windows of 16 from the first column on, the last one
// ending at the last column.
inline void WriteLongRamp(uint8_t* row, int32_t first, int32_t last, uint32_t colour, uint32_t step) {
  int32_t x = first;
  uint32_t at = colour;
  for (; x + kWindow <= last; x += kWindow, at += step * kWindow) Store(row + x, RampBytes(at, step));
  const int32_t final_window = last + 1 - kWindow;
  Store(row + final_window, RampBytes(colour + static_cast<uint32_t>(final_window - first) * step, step));
}

}  // namespace ramp_detail

// The same columns, sixteen at a time. A ramp of up to 16 columns, as nearly every row
// of the object scenes has, is written as one 16-byte window of the row that holds it,
// the window's other bytes written back as they were read.
[[gnu::always_inline]] inline void WriteRampByWindow(uint8_t* row, int32_t first, int32_t last, int32_t colour,
                                                     int32_t step) {
  using namespace ramp_detail;
  const auto c = static_cast<uint32_t>(colour);
  const auto s = static_cast<uint32_t>(step);
  if (last - first >= kWindow) {
    WriteLongRamp(row, first, last, c, s);
    return;
  }
  const int32_t window = LesserOf(first, kFrameWidth - kWindow);
  const int32_t lead = first - window;
  const int32_t tail = last - window;
  WriteWindow(row, window, lead, tail, RampBytes(c - static_cast<uint32_t>(lead) * s, s));
}

[[gnu::always_inline]] inline void WriteRamp(uint8_t* row, int32_t first, int32_t last, int32_t colour, int32_t step) {
  WriteRampByWindow(row, first, last, colour, step);
}

#else

[[gnu::always_inline]] inline void WriteRamp(uint8_t* row, int32_t first, int32_t last, int32_t colour, int32_t step) {
  WriteRampByColumn(row, first, last, colour, step);
}

#endif

}  // namespace tusk::render3d
