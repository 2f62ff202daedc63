#include "fx/panorama_scene.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/stage_rig.h"
#include "volume/volume_directory.h"

namespace tusk::fx {
namespace {

using testing::ScriptedPlayer;
using testing::StageRig;

// Pictures whose columns tell apart every offset: four rows of column patterns over
// stripes that tell the rows apart.
std::vector<uint8_t> PanoramaPicture(int entry) {
  std::vector<uint8_t> picture = testing::TestPicture(entry);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 320; ++x) {
      picture[static_cast<size_t>(4 + y * 320 + x)] = static_cast<uint8_t>((x * 7 + y * 13 + entry * 50) % 251);
    }
  }
  return picture;
}

std::vector<uint8_t> PanoramaVolume() {
  std::vector<uint8_t> bytes = testing::BuildTestVolume();
  for (const int entry : {1, 2}) {
    bytes =
        testing::VolumeWith(bytes, entry, testing::PlainRleStream(PanoramaPicture(entry), volume::Entry(entry).size));
  }
  return bytes;
}

// The 320 x 200 window of the strip that starts at strip column `offset`, pixel by pixel.
std::vector<uint8_t> Window(int offset) {
  const std::vector<uint8_t> left = PanoramaPicture(1);
  const std::vector<uint8_t> right = PanoramaPicture(2);
  std::vector<uint8_t> window(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int column = offset + x;
      const std::vector<uint8_t>& picture = column < 320 ? left : right;
      window[static_cast<size_t>(y * 320 + x)] = picture[static_cast<size_t>(4 + y * 320 + column % 320)];
    }
  }
  return window;
}

TEST(PanoramaOffset, OneColumnEveryThreeTicksKeptInsideTheStrip) {
  struct Case {
    uint32_t elapsed;
    int32_t offset;
  };
  const Case cases[] = {
      {0, 0},           {2, 0},     {3, 1},      {953, 317}, {954, 318},  // the frame that ends the scroll
      {959, 319},       {960, 320}, {1000, 320},                          // a late frame would reach past the strip
      {0xFFFFFFFFu, 0},                                                   // a clock set back: -1 tick
      {0x80000000u, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PanoramaOffset(c.elapsed), c.offset) << c.elapsed;
}

// Scroll frames as the clock readings dictate. The first reading is the clock at scroll
// start; each further one gives the next frame.
struct ScrollCase {
  const char* name;
  uint32_t start;
  std::vector<uint32_t> elapsed;  // after the scroll start, one a frame
  std::vector<int> offsets;       // shown by those frames
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class PanoramaScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(PanoramaScroll, EachFrameShowsTheWindowAtItsOffsetAndTheFrameAt318EndsTheScene) {
  const ScrollCase& c = GetParam();
  std::vector<uint32_t> reads{c.start};
  for (const uint32_t e : c.elapsed) reads.push_back(c.start + e);
  StageRig rig(PanoramaVolume());
  ScriptedPlayer player(rig.clock, [&](size_t i, uint64_t) { return reads[std::min(i, reads.size() - 1)]; });
  rig.UsePlayer(&player);

  PanoramaScene(rig.stage, rig.fader);
  const uint64_t end = rig.clock.Retrace();
  rig.video.WaitRetrace();  // the last frame, as the next retrace shows it

  EXPECT_EQ(player.Reads().size(), reads.size()) << "the scene ends at the first frame at 318 or more";
  // One retrace for the black upload, 256 fade steps, then one frame per retrace.
  ASSERT_EQ(end, 257 + c.elapsed.size());
  EXPECT_EQ(rig.At(258).pixels_hash, testing::PixelsHash(Window(0).data())) << "picture 1 as at the fade's end";
  for (size_t k = 0; k < c.offsets.size(); ++k) {
    EXPECT_EQ(rig.At(259 + k).pixels_hash, testing::PixelsHash(Window(c.offsets[k]).data()))
        << "frame " << k << " at offset " << c.offsets[k];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clock, PanoramaScroll,
    ::testing::Values(
        ScrollCase{"Thresholds", 1000, {0, 2, 3, 953, 954}, {0, 0, 1, 317, 318}},
        ScrollCase{"ClockWrapsDuringTheScroll", 0xFFFFFE00u, {1, 600, 954}, {0, 200, 318}},
        ScrollCase{"StandingClockKeepsDrawing", 40, {0, 0, 0, 0, 0, 0, 0, 0, 954}, {0, 0, 0, 0, 0, 0, 0, 0, 318}},
        ScrollCase{"LateFrameStopsAtTheStripEnd", 7, {300, 900, 1000}, {100, 300, 320}}),
    [](const ::testing::TestParamInfo<ScrollCase>& param_info) { return param_info.param.name; });

TEST(PanoramaScene, TheLastFrameShowsTwoColumnsOfPictureOneThenPictureTwo) {
  std::vector<uint32_t> reads{0, 954};
  StageRig rig(PanoramaVolume());
  ScriptedPlayer player(rig.clock, [&](size_t i, uint64_t) { return reads[std::min(i, reads.size() - 1)]; });
  rig.UsePlayer(&player);
  PanoramaScene(rig.stage, rig.fader);
  const std::vector<uint8_t> left = PanoramaPicture(1);
  const std::vector<uint8_t> right = PanoramaPicture(2);
  const uint8_t* screen = rig.video.FrameBuffer();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t expected =
          x < 2 ? left[static_cast<size_t>(4 + y * 320 + 318 + x)] : right[static_cast<size_t>(4 + y * 320 + x - 2)];
      ASSERT_EQ(screen[y * 320 + x], expected) << x << "," << y;
    }
  }
  EXPECT_TRUE(std::equal(screen, screen + 64000, rig.video.BackBuffer())) << "the back buffer holds the same window";
}

TEST(PanoramaScene, FadesPictureOneInFromBlackOver256Retraces) {
  std::vector<uint32_t> reads{0, 954};
  StageRig rig(PanoramaVolume());
  ScriptedPlayer player(rig.clock, [&](size_t i, uint64_t) { return reads[std::min(i, reads.size() - 1)]; });
  rig.UsePlayer(&player);
  PanoramaScene(rig.stage, rig.fader);

  const Palette entry5 = testing::ToPalette(testing::TestPalette(5));
  const std::vector<Palette> fade = testing::FadeUploads(kBlackPalette, entry5, 256);
  // Retrace 1 is the black upload; retrace 1 + k the k-th fade step, shown from the next.
  for (uint64_t k = 1; k <= 256; ++k) {
    EXPECT_TRUE(testing::SamePalette(rig.At(k + 2).palette, fade[k - 1])) << "fade step " << k;
    EXPECT_EQ(rig.At(k + 1).pixels_hash, testing::PixelsHash(Window(0).data()));
  }
  EXPECT_TRUE(testing::SamePalette(rig.At(2).palette, kBlackPalette)) << "picture 1 rises from black";
  // The palette left in force: entry 5 with every non-zero component lowered by one.
  for (size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(rig.video.Palette()[i], entry5[i] == 0 ? 0 : entry5[i] - 1) << i;
  }
  EXPECT_EQ(rig.buffers->scene_palette, entry5) << "entry 5 itself stays unchanged";
}

TEST(PanoramaScene, OnTheMusicClockKeepsBothSlotsAndGivesTheStripBack) {
  StageRig rig(PanoramaVolume());
  ScriptedPlayer player(rig.clock, [&](size_t, uint64_t) { return static_cast<uint32_t>(rig.clock.Elapsed(50)); });
  rig.UsePlayer(&player);
  const std::vector<uint32_t>& readings = player.Reads();
  uint8_t* const free_before = rig.arena.High().base;

  PanoramaScene(rig.stage, rig.fader);

  EXPECT_EQ(rig.buffers->picture_slot_a, free_before);
  EXPECT_EQ(rig.buffers->picture_slot_b, free_before + volume::kPictureBytes);
  const std::vector<uint8_t> left = PanoramaPicture(1);
  const std::vector<uint8_t> right = PanoramaPicture(2);
  EXPECT_TRUE(std::equal(left.begin(), left.end(), rig.buffers->picture_slot_a)) << "picture 1, header included";
  EXPECT_TRUE(std::equal(right.begin(), right.end(), rig.buffers->picture_slot_b));
  // The strip's memory is free again: the next block starts where it started.
  EXPECT_EQ(rig.arena.High().base, free_before + 2 * volume::kPictureBytes);
  EXPECT_EQ(rig.arena.AllocHigh(kPanoramaStripBytes), free_before + 2 * volume::kPictureBytes);

  // The loop ran until the first frame 954 ticks past the scroll start, one frame a retrace.
  ASSERT_GE(readings.size(), 3u);
  EXPECT_GE(readings.back() - readings.front(), 954u);
  EXPECT_LT(readings[readings.size() - 2] - readings.front(), 954u);
  EXPECT_EQ(rig.clock.Retrace(), 257 + readings.size() - 1);
}

}  // namespace
}  // namespace tusk::fx
