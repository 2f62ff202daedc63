#include "fx/colour_cycle_scene.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/stage_rig.h"
#include "volume/volume_directory.h"

namespace tusk::fx {
namespace {

using testing::StageRig;

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// A sprite image with that head and `pixel_bytes` pixel bytes (colour 0 among them);
// no two neighbouring pixels alike.
std::vector<uint8_t> Sprite(int16_t width, int16_t height, size_t pixel_bytes) {
  std::vector<uint8_t> image(4 + pixel_bytes);
  const auto w = static_cast<uint16_t>(width);
  const auto h = static_cast<uint16_t>(height);
  image[0] = static_cast<uint8_t>(w & 0xFF);
  image[1] = static_cast<uint8_t>(w >> 8);
  image[2] = static_cast<uint8_t>(h & 0xFF);
  image[3] = static_cast<uint8_t>(h >> 8);
  for (size_t i = 0; i < pixel_bytes; ++i)
    image[4 + i] = static_cast<uint8_t>((i * 37) % 199);  // below the background's 200..206
  return image;
}
std::vector<uint8_t> Sprite(int16_t width, int16_t height) {
  return Sprite(width, height, static_cast<size_t>(std::max(0, width * height)));
}

// The blit as the scene describes it, one pixel at a time.
void ReferenceBlit(const std::vector<uint8_t>& image, std::vector<uint8_t>& frame, int32_t x, int32_t y) {
  const int64_t w = static_cast<int16_t>(image[0] | (image[1] << 8));
  const int64_t h = static_cast<int16_t>(image[2] | (image[3] << 8));
  for (int64_t r = 0; r < h; ++r) {
    const int64_t sy = int64_t{y} + r;
    if (sy < 0 || sy > 199) continue;
    for (int64_t c = 0; c < w; ++c) {
      const int64_t sx = int64_t{x} + c;
      const auto source = static_cast<size_t>(4 + r * w + c);
      if (sx >= 0 && sx <= 319 && source < image.size()) frame[static_cast<size_t>(sy * 320 + sx)] = image[source];
    }
  }
}

std::vector<uint8_t> Background() {
  std::vector<uint8_t> frame(64000);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(200 + i % 7);
  return frame;
}

int ChangedPixels(const std::vector<uint8_t>& frame) {
  const std::vector<uint8_t> background = Background();
  int changed = 0;
  for (size_t i = 0; i < frame.size(); ++i) changed += frame[i] != background[i] ? 1 : 0;
  return changed;
}

struct BlitCase {
  int16_t width;
  int16_t height;
  int32_t x;
  int32_t y;
  int drawn;  // pixels of the frame that change (the sprite has no pixel of the background's colours)
};

void PrintTo(const BlitCase& c, std::ostream* os) {
  *os << c.width << " x " << c.height << " at (" << c.x << ", " << c.y << ")";
}

class BlitSpriteCases : public ::testing::TestWithParam<BlitCase> {};

TEST_P(BlitSpriteCases, DrawsExactlyWhereTheSpriteOverlapsTheFrame) {
  const BlitCase& c = GetParam();
  const std::vector<uint8_t> image = Sprite(c.width, c.height);
  std::vector<uint8_t> frame = Background();
  std::vector<uint8_t> expected = Background();
  ReferenceBlit(image, expected, c.x, c.y);
  BlitSprite(image, frame.data(), c.x, c.y);
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(ChangedPixels(frame), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, BlitSpriteCases,
    ::testing::Values(BlitCase{10, 6, 0, 0, 60}, BlitCase{10, 6, 100, 50, 60}, BlitCase{10, 6, -4, 0, 36},  // left edge
                      BlitCase{10, 6, 315, 0, 30},   // right edge
                      BlitCase{10, 6, 0, -2, 40},    // top edge: rows 2..5 land on rows 0..3
                      BlitCase{10, 6, 0, 197, 30},   // bottom edge
                      BlitCase{10, 6, -3, -5, 7},    // a corner
                      BlitCase{10, 6, 319, 100, 6},  // only the leftmost column
                      BlitCase{10, 6, 320, 100, 0},  // wholly off the right
                      BlitCase{10, 6, -10, 100, 0},  // wholly off the left
                      BlitCase{10, 6, 0, 200, 0}, BlitCase{10, 6, 0, -6, 0},
                      BlitCase{30, 150, 100, 100, 3000},  // taller than the room below: cut at row 199
                      BlitCase{400, 3, -40, 0, 960},      // wider than the frame: clipped both sides
                      BlitCase{10, 6, kIntMax, kIntMax, 0}, BlitCase{10, 6, kIntMin, kIntMin, 0},
                      BlitCase{10, 6, kIntMax, 0, 0}, BlitCase{10, 6, 0, kIntMin, 0}, BlitCase{0, 6, 0, 0, 0},
                      BlitCase{10, 0, 0, 0, 0},  // nothing to draw
                      BlitCase{-10, 6, 0, 0, 0}, BlitCase{10, -6, 0, 0, 0}, BlitCase{-1, -1, 5, 5, 0}));

TEST(BlitSprite, CopiesColourZeroToo) {
  std::vector<uint8_t> image = Sprite(2, 1);
  image[4] = 0;
  image[5] = 0;
  std::vector<uint8_t> frame(64000, 9);
  BlitSprite(image, frame.data(), 10, 10);
  EXPECT_EQ(frame[10 * 320 + 10], 0);
  EXPECT_EQ(frame[10 * 320 + 11], 0);
}

TEST(BlitSprite, APartlyOffSpriteTakesTheRightSourcePixels) {
  const std::vector<uint8_t> image = Sprite(10, 6);
  std::vector<uint8_t> frame = Background();
  BlitSprite(image, frame.data(), -3, -2);
  // Screen (0, 0) is source row 2, column 3.
  EXPECT_EQ(frame[0], image[4 + 2 * 10 + 3]);
  EXPECT_EQ(frame[3 * 320 + 6], image[4 + 5 * 10 + 9]);
  EXPECT_EQ(frame[4 * 320], Background()[4 * 320]);
}

TEST(BlitSprite, AHeadClaimingMoreThanTheBytesGivenDrawsOnlyThoseBytes) {
  // 100 x 100 claimed, 6545 pixel bytes present: 65 whole rows and 45 pixels of the next.
  const std::vector<uint8_t> image = Sprite(100, 100, 6545);
  std::vector<uint8_t> frame = Background();
  BlitSprite(image, frame.data(), 10, 10);
  std::vector<uint8_t> expected = Background();
  ReferenceBlit(image, expected, 10, 10);
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(ChangedPixels(frame), 6545);
  // Too short for its head, and cut inside the head.
  for (const size_t size : {size_t{0}, size_t{3}, size_t{4}}) {
    std::vector<uint8_t> f = Background();
    BlitSprite(std::span<const uint8_t>(image.data(), size), f.data(), 0, 0);
    EXPECT_EQ(ChangedPixels(f), 0) << size;
  }
}

TEST(ColourCycleSpriteAt, FourStages) {
  struct Case {
    int32_t frame;
    bool drawn;
    int32_t x;
  };
  const Case cases[] = {{0, false, 0},    {399, false, 0},   {400, true, 320},  {401, true, 319},  {539, true, 181},
                        {540, true, 180}, {1339, true, 180}, {1340, true, 180}, {1341, true, 181}, {1479, true, 319}};
  for (const Case& c : cases) {
    const SpritePlacement p = ColourCycleSpriteAt(c.frame);
    EXPECT_EQ(p.drawn, c.drawn) << c.frame;
    if (c.drawn) {
      EXPECT_EQ(p.x, c.x) << c.frame;
    }
  }
}

// The colour-cycling scene on a volume with its own sprite, run from text mode.
struct CycleRun {
  explicit CycleRun(const std::vector<uint8_t>& sprite_entry)
      : rig(testing::VolumeWith(testing::BuildTestVolume(), 8, sprite_entry)) {
    // Bytes past the loaded sprite must never reach the screen.
    rig.buffers->sprite_buffer.fill(0xAB);
    rig.video.SetTextMode();
  }
  StageRig rig;
};

// A sprite entry of the directory's size with that head.
std::vector<uint8_t> SpriteEntry(int16_t width, int16_t height) {
  return Sprite(width, height, volume::Entry(8).size - 4);
}

uint8_t SpritePixel(const std::vector<uint8_t>& sprite, int r, int c) {
  const int w = static_cast<int16_t>(sprite[0] | (sprite[1] << 8));
  return sprite[static_cast<size_t>(4 + r * w + c)];
}

// Picture 11 with, in rows 100.. of the sprite, the columns given by `column_at(x)`
// (a sprite column, or -1 for the picture).
template <typename ColumnAt>
std::vector<uint8_t> Expected(const std::vector<uint8_t>& sprite, int rows, ColumnAt column_at) {
  std::vector<uint8_t> frame = testing::PixelsOf(testing::TestPicture(11));
  for (int r = 0; r < rows && 100 + r < 200; ++r) {
    for (int x = 0; x < 320; ++x) {
      const int c = column_at(x);
      if (c >= 0) frame[static_cast<size_t>((100 + r) * 320 + x)] = SpritePixel(sprite, r, c);
    }
  }
  return frame;
}

TEST(ColourCycleScene, TheSpriteSlidesInRestsAndSlidesOutLeavingItsEdgeColumnsSmeared) {
  const std::vector<uint8_t> sprite = SpriteEntry(20, 10);
  CycleRun run(sprite);
  StageRig& rig = run.rig;
  // Frame n draws, then its upload shows it at retrace n + 1.
  rig.Capture({400, 401, 402, 540, 541, 1341, 1480});
  ColourCycleScene(rig.stage);
  ASSERT_EQ(rig.clock.Retrace(), 1480u);
  EXPECT_EQ(rig.video.Mode(), machine::VideoMode::Graphics);

  const auto picture = [](int) { return -1; };
  const auto shown = [&](uint64_t retrace) {
    const auto& pixels = rig.Captured(retrace).pixels;
    return std::vector<uint8_t>(pixels.begin(), pixels.end());
  };
  EXPECT_EQ(shown(400), Expected(sprite, 10, picture)) << "stage 1 draws no sprite";
  EXPECT_EQ(shown(401), Expected(sprite, 10, picture)) << "x = 320 is wholly off screen";
  EXPECT_EQ(shown(402), Expected(sprite, 10, [](int x) { return x == 319 ? 0 : -1; }))
      << "x = 319 shows the leftmost column";
  // End of stage 2 (x = 181): every column it uncovered keeps the rightmost column.
  EXPECT_EQ(shown(540), Expected(sprite, 10, [](int x) { return x < 181 ? -1 : std::min(x - 181, 19); }));
  EXPECT_EQ(shown(541), Expected(sprite, 10, [](int x) { return x < 180 ? -1 : std::min(x - 180, 19); }));
  EXPECT_EQ(shown(1341), shown(541)) << "stage 3 rests at 180";
  // The last frame (x = 319): columns 180..318 keep the leftmost column.
  const std::vector<uint8_t> last = Expected(sprite, 10, [](int x) { return x < 180 ? -1 : 0; });
  const std::vector<uint8_t> screen(rig.video.FrameBuffer(), rig.video.FrameBuffer() + 64000);
  EXPECT_EQ(screen, last);
}

TEST(ColourCycleScene, ATallSpriteIsCutAtTheBottomAndAnOverlongHeadStopsAtTheLoadedBytes) {
  struct Case {
    int16_t width;
    int16_t height;
    int rows_drawn;  // of column 0, at the end
  };
  // 30 x 150 fits the entry and is cut after screen row 199; 100 x 100 claims more
  // than the 6545 pixel bytes loaded: rows 0..64 whole and 45 pixels of row 65.
  const Case cases[] = {{30, 150, 100}, {100, 100, 66}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> sprite = SpriteEntry(c.width, c.height);
    CycleRun run(sprite);
    ColourCycleScene(run.rig.stage);
    const std::vector<uint8_t> expected = Expected(sprite, c.rows_drawn, [](int x) { return x < 180 ? -1 : 0; });
    const std::vector<uint8_t> screen(run.rig.video.FrameBuffer(), run.rig.video.FrameBuffer() + 64000);
    EXPECT_EQ(screen, expected) << c.width << " x " << c.height;
  }
}

TEST(ColourCycleScene, RotatesOneEntryEachRetraceHoldingColoursZeroAndOne) {
  CycleRun run(SpriteEntry(20, 10));
  StageRig& rig = run.rig;
  ColourCycleScene(rig.stage);
  rig.video.WaitRetrace();
  const std::vector<uint8_t> palette10 = testing::TestPalette(10);
  // Upload n (frame n) is shown from retrace n + 2 and was made at phase n mod 256.
  for (uint64_t n = 0; n < 1480; ++n) {
    const auto& palette = rig.At(n + 2).palette;
    const uint64_t phase = n % 256;
    ASSERT_EQ(palette[0], 0);
    ASSERT_EQ(palette[1], 0);
    ASSERT_EQ(palette[2], 0);
    ASSERT_EQ(palette[3], 60);
    ASSERT_EQ(palette[4], 60);
    ASSERT_EQ(palette[5], 60);
    for (uint64_t c = 2; c < 256; ++c) {
      const uint64_t source = (c + phase) % 256;
      for (uint64_t k = 0; k < 3; ++k) ASSERT_EQ(palette[3 * c + k], palette10[3 * source + k]) << "frame " << n;
    }
  }
  // The stages start at phases 144, 28 and 60: colour 2 shows entry 146, 30, 62.
  for (const auto& [frame, entry] : {std::pair<uint64_t, size_t>{400, 146}, {540, 30}, {1340, 62}}) {
    EXPECT_EQ(rig.At(frame + 2).palette[6], palette10[3 * entry]) << frame;
  }
  // The doubled palette holds entry 10 twice and is never changed.
  for (size_t i = 0; i < kDoubledPaletteBytes; ++i) ASSERT_EQ(rig.buffers->doubled_palette[i], palette10[i % 768]);
  // Before the first upload the picture stands in the mode switch's default palette.
  EXPECT_EQ(rig.At(1).palette, machine::DefaultVgaPalette());
  EXPECT_EQ(rig.At(1).pixels_hash, testing::PixelsHash(testing::TestPicture(11).data() + 4));
}

}  // namespace
}  // namespace tusk::fx
