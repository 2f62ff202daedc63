// Sharp scaling to 4:3: exact blocks at whole multiples, area means elsewhere, the
// 4:3 rectangle inside any output.
#include "platform/picture_scaler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tusk::platform {
namespace {

struct RectCase {
  int width, height;
  PictureRect expected;
};

TEST(FourByThreeRect, IsTheLargestCentredFourByThreeWithEvenEdges) {
  const RectCase cases[] = {
      {1600, 1200, {0, 0, 1600, 1200}},  // 4:3 fills the frame
      {640, 480, {0, 0, 640, 480}},
      {1920, 1080, {240, 0, 1440, 1080}},  // pillar-boxed
      {1000, 1000, {0, 124, 1000, 750}},   // letter-boxed; 125 rounds down to even
      {322, 240, {0, 0, 320, 240}},        // a bar of 2 on the right
      {16, 16, {0, 2, 16, 12}},
  };
  for (const RectCase& c : cases) {
    const PictureRect r = FourByThreeRect(c.width, c.height);
    EXPECT_EQ(r.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(r.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(r.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(r.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(PictureScaler, AWholeMultipleGivesExactBlocksOfEveryPixel) {
  // The graphics screen into 1600 x 1200: each pixel a 5 x 6 block, in both kinds.
  std::mt19937 random(7);
  std::vector<uint32_t> source(320 * 200);
  for (uint32_t& p : source) p = static_cast<uint32_t>(random());
  std::vector<uint32_t> target(1600 * 1200, 0);
  PictureScaler scaler;
  scaler.Plan(320, 200, 1600, 1200);
  scaler.Scale(source.data(), 320, target.data(), 1600);
  std::vector<uint8_t> bytes(320 * 200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(source[i] >> 8);
  std::vector<uint8_t> byte_target(1600 * 1200, 0);
  scaler.Scale(bytes.data(), 320, byte_target.data(), 1600);
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      const size_t from = static_cast<size_t>(y / 6) * 320 + static_cast<size_t>(x / 5);
      const size_t to = static_cast<size_t>(y) * 1600 + static_cast<size_t>(x);
      ASSERT_EQ(target[to], source[from]) << x << "," << y;
      ASSERT_EQ(byte_target[to], bytes[from]) << x << "," << y;
    }
  }
}

struct AxisCase {
  std::vector<uint8_t> source;
  std::vector<uint8_t> expected;
};

TEST(PictureScaler, ElsewhereEachOutputIsTheAreaMeanOfTheSourceUnderIt) {
  const AxisCase cases[] = {
      // 2 -> 3: the middle output lies half on each pixel.
      {{0, 255}, {0, 128, 255}},
      // 3 -> 2: each output covers one and a half pixels.
      {{30, 60, 90}, {40, 80}},
      // 2 -> 5: 2.5 outputs a pixel; the third straddles both.
      {{0, 200}, {0, 0, 100, 200, 200}},
      // 4 -> 4: unchanged.
      {{1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const AxisCase& c : cases) {
    const int n = static_cast<int>(c.source.size());
    const int m = static_cast<int>(c.expected.size());
    PictureScaler across;
    across.Plan(n, 1, m, 1);
    std::vector<uint8_t> row(static_cast<size_t>(m));
    across.Scale(c.source.data(), static_cast<size_t>(n), row.data(), static_cast<size_t>(m));
    EXPECT_EQ(row, c.expected) << n << " -> " << m << " across";
    // The same down a column.
    PictureScaler down;
    down.Plan(1, n, 1, m);
    std::vector<uint8_t> column(static_cast<size_t>(m));
    down.Scale(c.source.data(), 1, column.data(), 1);
    EXPECT_EQ(column, c.expected) << n << " -> " << m << " down";
  }
}

TEST(PictureScaler, AFlatPictureStaysFlatAtAnySizeAndChannelsStayApart) {
  // Weights always sum to exactly one, so no size drifts a colour; each byte of a
  // pixel is averaged on its own.
  const int sizes[][4] = {{720, 400, 1600, 1200}, {720, 400, 640, 480}, {320, 200, 1440, 1080},
                          {320, 200, 400, 300},   {720, 400, 16, 12},   {320, 200, 322, 242}};
  for (const auto& s : sizes) {
    std::vector<uint32_t> source(static_cast<size_t>(s[0]) * static_cast<size_t>(s[1]), 0xFF10E07Fu);
    std::vector<uint32_t> target(static_cast<size_t>(s[2]) * static_cast<size_t>(s[3]), 0);
    PictureScaler scaler;
    scaler.Plan(s[0], s[1], s[2], s[3]);
    scaler.Scale(source.data(), static_cast<size_t>(s[0]), target.data(), static_cast<size_t>(s[2]));
    for (const uint32_t p : target) ASSERT_EQ(p, 0xFF10E07Fu) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
  }
}

TEST(PictureScaler, WritesOnlyItsRectangleOfAWiderTarget) {
  const std::vector<uint8_t> source = {10, 20, 30, 40};  // 2 x 2
  std::vector<uint8_t> target(10 * 4, 99);               // stride 10
  PictureScaler scaler;
  scaler.Plan(2, 2, 4, 4);
  scaler.Scale(source.data(), 2, target.data() + 3, 10);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) {
      const uint8_t v = target[static_cast<size_t>(y * 10 + x)];
      if (x < 3 || x >= 7) {
        EXPECT_EQ(v, 99) << x << "," << y;
      } else {
        EXPECT_EQ(v, source[static_cast<size_t>((y / 2) * 2 + (x - 3) / 2)]) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace tusk::platform
