// Sharp scaling to 4:3: exact blocks at whole multiples, area means elsewhere, the
// 4:3 rectangle inside any output.
#include "platform/record/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace tusk::platform {
namespace {

// One row of the table: an output size and the rectangle FourByThreeRect must give for it.
struct RectCase {
  int width, height;
  PictureRect expected;
};

TEST(FourByThreeRect, IsTheLargestCentredFourByThreeWithEvenEdges) {
  // Worked through: 1920x1080 is limited by height, so the width is 1080*4/3 = 1440, centred at
  // (1920-1440)/2 = 240; 1000x1000 is limited by width, so the height is 750, and the 250 left
  // over split in half is 125, taken down to the even 124; 16x16 gives 16x12 at y 2.
  const RectCase cases[] = {
      {1600, 1200, {0, 0, 1600, 1200}},                                       // 4:3 fills the frame
      {640, 480, {0, 0, 640, 480}},      {1920, 1080, {240, 0, 1440, 1080}},  // pillar-boxed
      {1000, 1000, {0, 124, 1000, 750}},                                      // letter-boxed; 125 rounds down to even
      {322, 240, {0, 0, 320, 240}},                                           // a bar of 2 on the right
      {16, 16, {0, 2, 16, 12}},
  };
  // Each edge is checked on its own, with the size streamed after it, so a failure names the case
  // and the edge that differs.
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
  // Random 32-bit pixels, so any output that mixes neighbours or channels would differ from its
  // one source pixel.
  std::vector<uint32_t> source(320 * 200);
  for (uint32_t& p : source) p = static_cast<uint32_t>(random());
  std::vector<uint32_t> target(1600 * 1200, 0);
  PictureScaler scaler;
  // 1600/320 = 5 and 1200/200 = 6. One plan serves both Scale calls, so the plan depends only on
  // the sizes and not on the pixel kind.
  scaler.Plan(320, 200, 1600, 1200);
  scaler.Scale(source.data(), 320, target.data(), 1600);
  std::vector<uint8_t> bytes(320 * 200);
  // The byte picture takes bits 8 to 15 of each word, giving a second random picture with one byte
  // a pixel.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(source[i] >> 8);
  std::vector<uint8_t> byte_target(1600 * 1200, 0);
  scaler.Scale(bytes.data(), 320, byte_target.data(), 1600);
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      // Output (x, y) must equal source (x/5, y/6); for example, output (7, 13) reads source pixel
      // (1, 2).
      const size_t from = static_cast<size_t>(y / 6) * 320 + static_cast<size_t>(x / 5);
      const size_t to = static_cast<size_t>(y) * 1600 + static_cast<size_t>(x);
      ASSERT_EQ(target[to], source[from]) << x << "," << y;
      ASSERT_EQ(byte_target[to], bytes[from]) << x << "," << y;
    }
  }
}

// A one-dimensional case, run both as a row and as a column.
struct AxisCase {
  std::vector<uint8_t> source;
  std::vector<uint8_t> expected;
};

TEST(PictureScaler, ElsewhereEachOutputIsTheAreaMeanOfTheSourceUnderIt) {
  // Traced with the rule below: for 2 -> 3, output 1 covers half of each pixel, so 255/2 = 127.5,
  // and the added half rounds it to 128. For 3 -> 2, output 0 covers pixel 0 fully and pixel 1 by
  // half, so (2*30 + 60)/3 = 40.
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
    // An n x 1 source scaled to m x 1; each stride is the row's own width.
    across.Plan(n, 1, m, 1);
    std::vector<uint8_t> row(static_cast<size_t>(m));
    across.Scale(c.source.data(), static_cast<size_t>(n), row.data(), static_cast<size_t>(m));
    EXPECT_EQ(row, c.expected) << n << " -> " << m << " across";
    // The same down a column.
    PictureScaler down;
    // A 1 x n source with stride 1, so successive rows are successive bytes of the same vector.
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
    // Every byte of this pixel differs from the others, so a weight error or a channel bleeding
    // into its neighbour would change some output.
    std::vector<uint32_t> source(static_cast<size_t>(s[0]) * static_cast<size_t>(s[1]), 0xFF10E07Fu);
    std::vector<uint32_t> target(static_cast<size_t>(s[2]) * static_cast<size_t>(s[3]), 0);
    PictureScaler scaler;
    scaler.Plan(s[0], s[1], s[2], s[3]);
    scaler.Scale(source.data(), static_cast<size_t>(s[0]), target.data(), static_cast<size_t>(s[2]));
    for (const uint32_t p : target) ASSERT_EQ(p, 0xFF10E07Fu) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
  }
}

// The rule written out plainly: each output the area-weighted mean of the source
// samples under it, weights in 14 bits from a floored running total, across first
// (rounded to a byte), then down.
std::vector<std::vector<std::pair<int, uint32_t>>> AreaWeights(int source, int target) {
  // One list per output of (source index, weight) pairs, with weights in units of 1/16384.
  std::vector<std::vector<std::pair<int, uint32_t>>> spans(static_cast<size_t>(target));
  for (int j = 0; j < target; ++j) {
    // Both axes are scaled by the other's size so that every edge is an integer. Output j spans
    // [j*source, (j+1)*source) and source pixel i spans [i*target, (i+1)*target), so each output's
    // span has length source.
    const int64_t from = int64_t{j} * source;
    const int64_t to = from + source;
    int64_t covered = 0;
    uint32_t given = 0;
    for (int i = 0; i < source; ++i) {
      // The overlap is the length the two spans share; pixels wholly outside the output give zero
      // or less and are skipped.
      const int64_t overlap = std::min(to, int64_t{i + 1} * target) - std::max(from, int64_t{i} * target);
      if (overlap <= 0) continue;
      covered += overlap;
      // Each weight is the rise in the floored running total, not each overlap floored on its own,
      // so an output's weights always sum to exactly 16384 once covered reaches source. For 3 ->
      // 2, output 0 gets totals 10922 and then 16384, so its weights are 10922 and 5462.
      const auto total = static_cast<uint32_t>(covered * (1 << 14) / source);
      spans[static_cast<size_t>(j)].emplace_back(i, total - given);
      given = total;
    }
  }
  return spans;
}

std::vector<uint8_t> ScaledByTheRule(const std::vector<uint8_t>& source, int channels, int sw, int sh, int tw, int th) {
  const auto columns = AreaWeights(sw, tw);
  const auto rows = AreaWeights(sh, th);
  const auto at = [channels](int width, int x, int y, int c) {
    return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
               static_cast<size_t>(channels) +
           static_cast<size_t>(c);
  };
  // The intermediate picture: scaled across to tw, still sh rows tall, rounded to bytes before the
  // pass down.
  std::vector<uint8_t> wide(static_cast<size_t>(tw) * static_cast<size_t>(sh) * static_cast<size_t>(channels));
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < tw; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Starting at half of 16384 makes the shift round to the nearest value instead of down.
        uint32_t sum = 1 << 13;
        for (const auto& [i, w] : columns[static_cast<size_t>(x)]) sum += source[at(sw, i, y, c)] * w;
        wide[at(tw, x, y, c)] = static_cast<uint8_t>(sum >> 14);
      }
    }
  }
  std::vector<uint8_t> out(static_cast<size_t>(tw) * static_cast<size_t>(th) * static_cast<size_t>(channels));
  for (int y = 0; y < th; ++y) {
    for (int x = 0; x < tw; ++x) {
      for (int c = 0; c < channels; ++c) {
        uint32_t sum = 1 << 13;
        // The pass down reads the intermediate bytes, so the reference rounds twice, as the scaler
        // must.
        for (const auto& [i, w] : rows[static_cast<size_t>(y)]) sum += wide[at(tw, x, i, c)] * w;
        out[at(tw, x, y, c)] = static_cast<uint8_t>(sum >> 14);
      }
    }
  }
  return out;
}

TEST(PictureScaler, EverySizeFollowsTheAreaRuleExactlyInBothKinds) {
  // Whole multiples, enlargements by any factor (each output on one or two samples)
  // and reductions (on several), each way and in one or four bytes a pixel.
  const int sizes[][4] = {{320, 200, 1600, 1200}, {320, 200, 800, 600}, {720, 400, 1600, 1200},
                          {720, 400, 800, 600},   {320, 200, 400, 300}, {320, 200, 322, 242},
                          {720, 400, 64, 48},     {320, 200, 160, 120}, {720, 400, 360, 400}};
  std::mt19937 random(5);
  for (const auto& s : sizes) {
    const size_t pixels = static_cast<size_t>(s[0]) * static_cast<size_t>(s[1]);
    std::vector<uint32_t> source(pixels);
    for (uint32_t& p : source) p = static_cast<uint32_t>(random());
    std::vector<uint8_t> bytes(pixels);
    // The byte picture takes bits 16 to 23, independent of the bits used elsewhere in the word.
    for (size_t i = 0; i < pixels; ++i) bytes[i] = static_cast<uint8_t>(source[i] >> 16);
    const size_t targets = static_cast<size_t>(s[2]) * static_cast<size_t>(s[3]);
    PictureScaler scaler;
    scaler.Plan(s[0], s[1], s[2], s[3]);
    std::vector<uint8_t> byte_target(targets);
    scaler.Scale(bytes.data(), static_cast<size_t>(s[0]), byte_target.data(), static_cast<size_t>(s[2]));
    EXPECT_TRUE(byte_target == ScaledByTheRule(bytes, 1, s[0], s[1], s[2], s[3]))
        << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3] << ", one byte";
    std::vector<uint32_t> target(targets);
    scaler.Scale(source.data(), static_cast<size_t>(s[0]), target.data(), static_cast<size_t>(s[2]));
    std::vector<uint8_t> source_bytes(pixels * 4);
    // Viewing the 32-bit pixels as four bytes each in memory order lets the rule average every
    // byte as its own channel. Both sides are viewed the same way, so byte order does not matter.
    std::memcpy(source_bytes.data(), source.data(), source_bytes.size());
    std::vector<uint8_t> target_bytes(targets * 4);
    std::memcpy(target_bytes.data(), target.data(), target_bytes.size());
    EXPECT_TRUE(target_bytes == ScaledByTheRule(source_bytes, 4, s[0], s[1], s[2], s[3]))
        << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3] << ", four bytes";
  }
}

TEST(PictureScaler, WritesOnlyItsRectangleOfAWiderTarget) {
  const std::vector<uint8_t> source = {10, 20, 30, 40};  // 2 x 2
  std::vector<uint8_t> target(10 * 4, 99);               // stride 10
  PictureScaler scaler;
  scaler.Plan(2, 2, 4, 4);
  // With the target offset by 3 and a stride of 10, the 4 x 4 result must land in columns 3 to 6
  // of each row and leave every other byte at 99.
  scaler.Scale(source.data(), 2, target.data() + 3, 10);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) {
      const uint8_t v = target[static_cast<size_t>(y * 10 + x)];
      if (x < 3 || x >= 7) {
        EXPECT_EQ(v, 99) << x << "," << y;
      } else {
        // Scaling 2 x 2 to 4 x 4 is a whole multiple, so each source pixel fills a 2 x 2 block;
        // column x reads source column (x-3)/2.
        EXPECT_EQ(v, source[static_cast<size_t>((y / 2) * 2 + (x - 3) / 2)]) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace tusk::platform
