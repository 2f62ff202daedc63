#pragma once
// (n * 65536) / d, truncated toward zero: the filler's edge slopes and span steps, one
// per edge and one per row. For small divisors the quotient comes from a multiplication
// by a table reciprocal instead of a division instruction, and it is the same quotient
// for every numerator the filler can pass (tested for all of them).

#include <array>
#include <cstddef>
#include <cstdint>

#include "render3d/fixed_point.h"

namespace tusk::render3d {

// Divisors below this come from the table: every span of a row and every edge of up to
// 1023 rows.
inline constexpr int32_t kTableDivisors = 1024;
// Numerators up to this size in either direction come from the table.
inline constexpr int32_t kTableNumeratorLimit = 32767;

// Entry d is floor(2^47 / d) + 1 = 2^47 / d + e with 0 < e <= 1; entry 0 is 0. For
// 0 <= n <= 32767, n * entry / 2^31 = n * 65536 / d + n * e / 2^31, and the last term is
// below 2^-16 <= 1/d, less than the distance from n * 65536 / d up to the next whole
// number, so the floor is the exact quotient. n * entry stays below 2^63.
inline constexpr std::array<uint64_t, kTableDivisors> kReciprocalTable = [] {
  std::array<uint64_t, kTableDivisors> table{};
  for (size_t d = 1; d < table.size(); ++d) table[d] = (uint64_t{1} << 47) / d + 1;
  return table;
}();

// The quotient from the table: |numerator| <= kTableNumeratorLimit and
// 0 <= divisor < kTableDivisors; a divisor of 0 gives 0.
constexpr int32_t TableFixedQuotient(int32_t numerator, int32_t divisor) {
  const uint32_t negative = static_cast<uint32_t>(numerator >> 31);  // all ones or zero
  const uint32_t magnitude = (static_cast<uint32_t>(numerator) ^ negative) - negative;
  const auto quotient =
      static_cast<uint32_t>((uint64_t{magnitude} * kReciprocalTable[static_cast<uint32_t>(divisor)]) >> 31);
  return static_cast<int32_t>((quotient ^ negative) - negative);
}

// For divisors below 320 and numerators of up to 255 either way, as the span of a row
// lying within the frame has them, also in double precision: entry d is a number just
// above 1/d, (floor(2^52 / d) + 1) / 2^52, exactly representable; entry 0 is 0. The
// product (numerator * 65536) * entry lies above the exact quotient by less than 2^-27
// (after rounding), while a quotient that is not whole lies at least 1/d >= 2^-9 below
// the next whole number: truncating the product gives the exact quotient (tested for
// every pair).
inline constexpr int32_t kSpanDivisors = 320;
inline constexpr int32_t kSpanNumeratorLimit = 255;
inline constexpr std::array<double, kSpanDivisors> kSpanReciprocals = [] {
  std::array<double, kSpanDivisors> table{};
  constexpr uint64_t kScale = uint64_t{1} << 52;
  for (size_t d = 1; d < table.size(); ++d)
    table[d] = static_cast<double>(kScale / d + 1) / static_cast<double>(kScale);
  return table;
}();

constexpr int32_t SpanFixedQuotient(int32_t numerator, int32_t divisor) {
  return static_cast<int32_t>(static_cast<double>(ToFixed(numerator)) *
                              kSpanReciprocals[static_cast<uint32_t>(divisor)]);
}

// ToFixed(numerator) / divisor for any numerator and any divisor >= 0 (0 gives 0),
// taking the table where it is exact.
constexpr int32_t FixedQuotient(int32_t numerator, int32_t divisor) {
  if (static_cast<uint32_t>(divisor) < static_cast<uint32_t>(kTableDivisors) && numerator >= -kTableNumeratorLimit &&
      numerator <= kTableNumeratorLimit) {
    return TableFixedQuotient(numerator, divisor);
  }
  return divisor == 0 ? 0 : ToFixed(numerator) / divisor;
}

}  // namespace tusk::render3d
