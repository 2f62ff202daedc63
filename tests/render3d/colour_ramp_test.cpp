#include "render3d/colour_ramp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render3d/fixed_point.h"

namespace tusk::render3d {
namespace {

constexpr uint8_t kUntouched = 0xA5;

// Colour and step pairs: rising and falling ramps, steps that carry across the colour's
// fraction, and sums that wrap past 2^32 within a row.
struct RampColours {
  int32_t colour;
  int32_t step;
};
constexpr RampColours kColours[] = {
    {ToFixed(10), 3 * kFixedOne + 1234},
    {ToFixed(255) + 65535, -(kFixedOne / 3)},
    {0x7FFF0000, 0x01234567},
    {static_cast<int32_t>(0x80000000u), -0x7654321},
    {12345, 0},
};

using RampWriter = void (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t);

struct WriterCase {
  const char* name;
  RampWriter write;
};

std::vector<WriterCase> Writers() {
  std::vector<WriterCase> writers{{"ByColumn", WriteRampByColumn}, {"Chosen", WriteRamp}};
#if TUSK_RENDER3D_VECTORS
  writers.push_back({"ByWindow", WriteRampByWindow});
#endif
  return writers;
}

class RampWriters : public ::testing::TestWithParam<WriterCase> {};

// Every ramp that fits a row, in a row of exactly 320 bytes of its own (so that reading
// or writing past either end is caught under AddressSanitizer): the columns of the ramp
// get the colour added up column by column, and no other byte changes.
TEST_P(RampWriters, WriteEveryColumnOfEveryRampAndNothingElse) {
  const RampWriter write = GetParam().write;
  const auto row = std::make_unique<uint8_t[]>(320);
  for (const RampColours& c : kColours) {
    for (int32_t first = 0; first < 320; ++first) {
      for (int32_t last = first; last < 320; ++last) {
        std::fill_n(row.get(), 320, kUntouched);
        write(row.get(), first, last, c.colour, c.step);
        int32_t colour = c.colour;
        for (int32_t x = 0; x < 320; ++x) {
          const bool inside = x >= first && x <= last;
          const uint8_t expected = inside ? ColourByte(colour) : kUntouched;
          if (inside) colour = WrapAdd(colour, c.step);
          ASSERT_EQ(row[static_cast<size_t>(x)], expected)
              << "column " << x << " of " << first << ".." << last << ", colour " << c.colour << " step " << c.step;
        }
      }
    }
  }
}

// The bytes around a short ramp are written back as they were, whatever they hold.
TEST_P(RampWriters, KeepTheRestOfTheRowAsItWas) {
  std::array<uint8_t, 320> row{};
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 13 + 7);
  const std::array<uint8_t, 320> before = row;
  GetParam().write(row.data(), 310, 312, ToFixed(40), kFixedOne);
  for (size_t x = 0; x < row.size(); ++x) {
    if (x >= 310 && x <= 312) {
      EXPECT_EQ(row[x], 40 + (x - 310)) << x;
    } else {
      EXPECT_EQ(row[x], before[x]) << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllWriters, RampWriters, ::testing::ValuesIn(Writers()),
                         [](const ::testing::TestParamInfo<WriterCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tusk::render3d
