#include "render3d/fixed_quotient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "render3d/fixed_point.h"

namespace tusk::render3d {
namespace {

// Every numerator the table is used for, with every divisor it holds: the quotient from
// the reciprocal must be the quotient of the division, truncated toward zero.
TEST(FixedQuotient, TheTableGivesTheDividedQuotientForEveryNumeratorAndDivisorItCovers) {
  int64_t wrong = 0;
  int32_t first_numerator = 0;
  int32_t first_divisor = 0;
  for (int32_t divisor = 1; divisor < kTableDivisors; ++divisor) {
    for (int32_t numerator = -kTableNumeratorLimit; numerator <= kTableNumeratorLimit; ++numerator) {
      if (TableFixedQuotient(numerator, divisor) != ToFixed(numerator) / divisor) {
        if (wrong++ == 0) {
          first_numerator = numerator;
          first_divisor = divisor;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first: " << first_numerator << " / " << first_divisor;
}

// The same for the double-precision reciprocals of row spans within the frame.
TEST(FixedQuotient, TheSpanReciprocalsGiveTheDividedQuotientForEverySpanWithinTheFrame) {
  for (int32_t divisor = 1; divisor < kSpanDivisors; ++divisor) {
    for (int32_t numerator = -kSpanNumeratorLimit; numerator <= kSpanNumeratorLimit; ++numerator) {
      ASSERT_EQ(SpanFixedQuotient(numerator, divisor), ToFixed(numerator) / divisor) << numerator << " / " << divisor;
    }
  }
  for (int32_t numerator = -kSpanNumeratorLimit; numerator <= kSpanNumeratorLimit; ++numerator) {
    ASSERT_EQ(SpanFixedQuotient(numerator, 0), 0) << numerator;
  }
}

TEST(FixedQuotient, ADivisorOfZeroGivesZero) {
  for (int32_t numerator : {-kTableNumeratorLimit, -255, -1, 0, 1, 255, kTableNumeratorLimit}) {
    EXPECT_EQ(TableFixedQuotient(numerator, 0), 0) << numerator;
    EXPECT_EQ(FixedQuotient(numerator, 0), 0) << numerator;
  }
  EXPECT_EQ(FixedQuotient(std::numeric_limits<int32_t>::min(), 0), 0);
}

TEST(FixedQuotient, ValuesBeyondTheTableAreDivided) {
  struct Case {
    int32_t numerator;
    int32_t divisor;
  };
  // Divisors from the table's end on, numerators whose 16.16 value wraps, the extremes.
  const Case cases[] = {{255, 1024},
                        {-255, 1024},
                        {32767, 65535},
                        {-32768, 1},
                        {-32768, 7},
                        {32768, 3},
                        {40000, 9},
                        {-40000, 1000},
                        {1 << 20, 5},
                        {(1 << 20) + 3, 999},
                        {std::numeric_limits<int32_t>::max(), 13},
                        {std::numeric_limits<int32_t>::min(), 13},
                        {7, std::numeric_limits<int32_t>::max()},
                        {-32767, 1023},
                        {32767, 1},
                        {-1, 1 << 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(FixedQuotient(c.numerator, c.divisor), ToFixed(c.numerator) / c.divisor)
        << c.numerator << " / " << c.divisor;
  }
  // The table's own range through the general entry point.
  for (int32_t divisor : {1, 2, 3, 320, 1023}) {
    for (int32_t numerator : {-kTableNumeratorLimit, -200, -1, 1, 99, kTableNumeratorLimit}) {
      EXPECT_EQ(FixedQuotient(numerator, divisor), ToFixed(numerator) / divisor) << numerator << " / " << divisor;
    }
  }
}

}  // namespace
}  // namespace tusk::render3d
