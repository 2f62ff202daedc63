#pragma once
// (n * 65536) / d, truncated toward zero: the filler's edge slopes and span steps, one
// per edge and one per row. For small divisors the quotient comes from a multiplication
// by a table reciprocal instead of a division instruction, and it is the same quotient
// for every numerator the filler can pass (tested for all of them).

#include <array>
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
inline constexpr std::array<uint64_t, kTableDivisors> ReciprocalTable = [] {
  std::array<uint64_t, kTableDivisors> table{};
  for (uint64_t d = 1; d < table.size(); ++d) table[d] = (uint64_t{1} << 47) / d + 1;
  return table;
}();

// The quotient from the table: |numerator| <= kTableNumeratorLimit and
// 0 <= divisor < kTableDivisors; a divisor of 0 gives 0.
constexpr int32_t tableFixedQuotient(int32_t numerator, int32_t divisor) {
  const uint32_t negative = static_cast<uint32_t>(numerator >> 31);  // all ones or zero
  const uint32_t magnitude = (static_cast<uint32_t>(numerator) ^ negative) - negative;
  const auto quotient = static_cast<uint32_t>((uint64_t{magnitude} * ReciprocalTable[static_cast<uint32_t>(divisor)]) >> 31);
  return static_cast<int32_t>((quotient ^ negative) - negative);
}

// toFixed(numerator) / divisor for any numerator and any divisor >= 0 (0 gives 0),
// taking the table where it is exact.
constexpr int32_t fixedQuotient(int32_t numerator, int32_t divisor) {
  if (static_cast<uint32_t>(divisor) < static_cast<uint32_t>(kTableDivisors) && numerator >= -kTableNumeratorLimit &&
      numerator <= kTableNumeratorLimit) {
    return tableFixedQuotient(numerator, divisor);
  }
  return divisor == 0 ? 0 : toFixed(numerator) / divisor;
}

}  // namespace tusk::render3d
