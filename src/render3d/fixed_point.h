#pragma once
// The renderer's integer arithmetic. Fractions are 16.16 fixed point in 32 bits.
// Sums and products wrap modulo 2^32 as the machine's registers do; they are formed in
// unsigned types so that no result depends on signed overflow. Two conversions back to
// whole numbers exist and must not be mixed up: FloorShift16 (rotation, projection,
// shading) and Nearest16 (the triangle filler).

#include <cstdint>

namespace tusk::render3d {

inline constexpr int32_t kFixedOne = 65536;

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The low 32 bits of the signed product.
constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// v * 65536, keeping the low 32 bits.
constexpr int32_t ToFixed(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }

// Arithmetic shift: division by 65536 toward minus infinity (-0.5 becomes -1).
constexpr int32_t FloorShift16(int32_t v) { return v >> 16; }

// The integer nearest to v / 65536, halves going up (2.5 -> 3, -0.5 -> 0, -1.5 -> -1).
constexpr int32_t Nearest16(int32_t v) {
  return (v >> 16) + static_cast<int32_t>((static_cast<uint32_t>(v) >> 15) & 1u);
}

// The smaller and the larger of two values, formed by arithmetic: a comparison may be
// compiled into a branch, which values in no pattern mispredict half of the time.
constexpr int32_t LesserOf(int32_t a, int32_t b) {
  const int64_t difference = int64_t{a} - b;
  return static_cast<int32_t>(b + (difference & (difference >> 63)));
}
constexpr int32_t GreaterOf(int32_t a, int32_t b) {
  const int64_t difference = int64_t{a} - b;
  return static_cast<int32_t>(a - (difference & (difference >> 63)));
}

// The low 16 bits, read as a signed 16-bit value.
constexpr int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// Bits 16..23: the colour byte of a 16.16 colour accumulator.
constexpr uint8_t ColourByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) >> 16); }

}  // namespace tusk::render3d
