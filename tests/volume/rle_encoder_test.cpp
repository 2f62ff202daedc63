#include "volume/rle_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "volume/rle.h"
#include "volume/volume_directory.h"

namespace tusk::volume {
namespace {

// Pictures of the kinds the volume holds: flat areas, bands, shapes, some detail.
std::vector<uint8_t> BandedPicture(int bands, int specks) {
  std::vector<uint8_t> picture(kPictureBytes);
  for (size_t i = 0; i < picture.size(); ++i) {
    const size_t y = i / 320;
    const size_t x = i % 320;
    picture[i] = static_cast<uint8_t>(64 + y * static_cast<size_t>(bands) / 201);
    if (x > 100 + y / 2 && x < 180 + y / 3) picture[i] = 200;
  }
  uint32_t seed = 12345;
  for (int k = 0; k < specks; ++k) {
    seed = seed * 1103515245u + 12345u;
    picture[(seed >> 8) % picture.size()] = static_cast<uint8_t>(seed >> 24);
  }
  return picture;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out(kPictureBytes + 16, 0xEE);
  const RleResult result = DecodeRle(stream, out);
  EXPECT_EQ(result.status, RleStatus::Complete);
  out.resize(result.written);
  return out;
}

TEST(RleEncoder, EveryRunLengthEntryIsFilledExactlyAndDecodesBack) {
  for (const int entry : {1, 2, 13, 14, 17}) {
    for (const int specks : {0, 50, 400}) {
      const std::vector<uint8_t> picture = BandedPicture(24, specks);
      const uint32_t size = Entry(entry).size;
      const RleEncoding encoded = EncodeRle(picture, size);
      ASSERT_TRUE(encoded.ok) << "entry " << entry << ": " << encoded.error;
      ASSERT_EQ(encoded.stream.size(), size);
      EXPECT_EQ(encoded.stream[1] | (encoded.stream[2] << 8), static_cast<int>(size)) << "L equals the size";
      EXPECT_EQ(Decode(encoded.stream), picture) << "entry " << entry << ", " << specks << " specks";
      EXPECT_LE(encoded.smallest_bytes, size);
    }
  }
}

TEST(RleEncoder, PadsToEverySizeFromTheSmallestUpward) {
  // A remainder of 1 or 2 modulo 3 is fixed by literals taken from runs or lone
  // literals made runs; the rest by empty runs.
  const std::vector<std::vector<uint8_t>> cases = {
      BandedPicture(8, 0),                // long runs only
      {1, 2, 3, 4, 5, 6, 7, 8},           // literals only
      {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1},  // one run, one literal
      std::vector<uint8_t>(1000, 7),      // one value
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    const std::vector<uint8_t>& data = cases[c];
    const uint32_t smallest = SmallestRleSize(data, ChooseRleMarker(data));
    for (uint32_t extra = 0; extra <= 7; ++extra) {
      const RleEncoding encoded = EncodeRle(data, smallest + extra);
      const bool literals_only = c == 1;
      if (literals_only && (extra == 1)) {
        // +1 needs a run to give up a pixel, or two literals made runs and 3 bytes more.
        EXPECT_FALSE(encoded.ok) << "case " << c << " +" << extra;
        EXPECT_NE(encoded.error.find("cannot be padded"), std::string::npos) << encoded.error;
        continue;
      }
      ASSERT_TRUE(encoded.ok) << "case " << c << " +" << extra << ": " << encoded.error;
      EXPECT_EQ(encoded.stream.size(), smallest + extra);
      EXPECT_EQ(Decode(encoded.stream), data) << "case " << c << " +" << extra;
    }
  }
}

// Where taking pixels from a run or making lone literals runs cannot fix the size,
// any other stream of the same marker that has it is found: two equal literals made
// one run of two (one byte more), a stretch of literals split between both forms.
TEST(RleEncoder, FindsAnyStreamOfTheSizeAskedWhereOneExists) {
  const struct {
    std::vector<uint8_t> data;
    uint32_t extra;  // bytes over the smallest
  } cases[] = {
      {{5, 5, 6}, 1},
      {{5, 5, 6, 6, 7}, 1},
      {{5, 5, 5, 6}, 1},
      {{1, 2, 3, 3, 4}, 4},
  };
  for (const auto& c : cases) {
    const uint32_t size = SmallestRleSize(c.data, ChooseRleMarker(c.data)) + c.extra;
    const RleEncoding encoded = EncodeRle(c.data, size);
    ASSERT_TRUE(encoded.ok) << c.data.size() << " bytes +" << c.extra << ": " << encoded.error;
    EXPECT_EQ(encoded.stream.size(), size);
    EXPECT_EQ(Decode(encoded.stream), c.data);
  }
  // One literal alone: its stream is 4 bytes, or 6 as a run, never 5.
  const RleEncoding none = EncodeRle(std::vector<uint8_t>{5}, 5);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "cannot be padded to exactly 5 bytes");
}

TEST(RleEncoder, APictureThatCannotFitSaysByHowManyBytes) {
  std::vector<uint8_t> noisy(kPictureBytes);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>((i * 7919u) >> 3);
  const RleEncoding encoded = EncodeRle(noisy, Entry(14).size);
  EXPECT_FALSE(encoded.ok);
  EXPECT_TRUE(encoded.stream.empty());
  ASSERT_GT(encoded.smallest_bytes, Entry(14).size);
  const std::string over = std::to_string(encoded.smallest_bytes - Entry(14).size) + " bytes over";
  EXPECT_NE(encoded.error.find(over), std::string::npos) << encoded.error;
}

TEST(RleEncoder, TheRarestValueIsTheMarkerAndMarkerPixelsBecomeRuns) {
  std::vector<uint8_t> every_value;
  for (int v = 0; v < 256; ++v) every_value.insert(every_value.end(), v == 77 ? 1 : 3, static_cast<uint8_t>(v));
  EXPECT_EQ(ChooseRleMarker(every_value), 77);
  const RleEncoding encoded = EncodeRle(every_value, SmallestRleSize(every_value, 77) + 6);
  ASSERT_TRUE(encoded.ok) << encoded.error;
  EXPECT_EQ(encoded.stream[0], 77);
  EXPECT_EQ(Decode(encoded.stream), every_value);
  EXPECT_EQ(ChooseRleMarker(std::vector<uint8_t>{0, 0, 1}), 2) << "an absent value costs nothing";
}

TEST(RleEncoder, RefusesLengthsNoStreamCanHave) {
  const std::vector<uint8_t> data(10, 1);
  for (const uint32_t size : {0u, 2u, 65536u, 100000u}) {
    const RleEncoding encoded = EncodeRle(data, size);
    EXPECT_FALSE(encoded.ok) << size;
    EXPECT_FALSE(encoded.error.empty());
  }
  const RleEncoding empty = EncodeRle({}, 3);
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.stream.size(), 3u);
}

TEST(RleEncoder, SmallestSizeCountsRunsAndLiteralsExactly) {
  struct Case {
    std::vector<uint8_t> data;
    uint8_t marker;
    uint32_t size;
  };
  const Case cases[] = {
      {{}, 9, 3},
      {{1, 1, 1}, 9, 6},                     // three literals
      {{1, 1, 1, 1}, 9, 6},                  // one run
      {{9}, 9, 6},                           // the marker is a run
      {std::vector<uint8_t>(255, 4), 9, 6},  // one full run
      {std::vector<uint8_t>(256, 4), 9, 7},  // a run and a literal
      {std::vector<uint8_t>(258, 4), 9, 9},  // a run and three literals
      {std::vector<uint8_t>(259, 4), 9, 9},  // two runs
      {std::vector<uint8_t>(256, 9), 9, 9},  // marker: two runs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SmallestRleSize(c.data, c.marker), c.size) << c.data.size() << " bytes";
    const RleEncoding encoded = EncodeRle(c.data, c.size);
    ASSERT_TRUE(encoded.ok || c.data.empty()) << encoded.error;
    if (encoded.ok) {
      EXPECT_EQ(Decode(encoded.stream), c.data);
    }
  }
}

}  // namespace
}  // namespace tusk::volume
