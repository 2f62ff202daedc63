// The picture as 4:2:0 video: BT.709 studio-range colours, exact blocks at 1600 x 1200,
// chroma as the mean of its 2 x 2 pixels, black bars around a 4:3 picture.
#include "platform/record/yuv_picture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tusk::platform {
namespace {

struct ColourCase {
  uint32_t argb;
  YuvColour expected;
};

TEST(RgbToYuv, GivesBt709StudioRange) {
  const ColourCase cases[] = {
      {0xFF000000, {16, 128, 128}}, {0xFFFFFFFF, {235, 128, 128}}, {0xFF808080, {126, 128, 128}},
      {0xFFFF0000, {63, 102, 240}}, {0xFF00FF00, {173, 42, 26}},   {0xFF0000FF, {32, 240, 118}},
  };
  for (const ColourCase& c : cases) {
    const YuvColour got = RgbToYuv(c.argb);
    EXPECT_EQ(got.y, c.expected.y) << std::hex << c.argb;
    EXPECT_EQ(got.cb, c.expected.cb) << std::hex << c.argb;
    EXPECT_EQ(got.cr, c.expected.cr) << std::hex << c.argb;
  }
}

struct Frame {
  Frame(int w, int h)
      : width(w),
        height(h),
        y(static_cast<size_t>(w) * static_cast<size_t>(h), 0),
        cb(static_cast<size_t>(w / 2) * static_cast<size_t>(h / 2), 0),
        cr(cb.size(), 0) {
    planes.data[0] = y.data();
    planes.data[1] = cb.data();
    planes.data[2] = cr.data();
    planes.stride[0] = static_cast<size_t>(w);
    planes.stride[1] = planes.stride[2] = static_cast<size_t>(w / 2);
    planes.width = w;
    planes.height = h;
  }
  int width, height;
  std::vector<uint8_t> y, cb, cr;
  YuvPlanes planes;
};

TEST(YuvComposer, GraphicsAt1600x1200AreExactBlocksAndChromaIsTheMeanOfItsPixels) {
  // Columns alternate red and blue. A pixel is 5 wide, so chroma samples (2 wide)
  // that straddle two pixels take the mean of the pair: 1 red + 1 blue.
  ScreenImage image{320, 200, std::vector<uint32_t>(320 * 200)};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) image.pixels[static_cast<size_t>(y * 320 + x)] = x % 2 == 0 ? 0xFFFF0000 : 0xFF0000FF;
  }
  Frame f(1600, 1200);
  YuvComposer composer;
  composer.Compose(image, f.planes);
  const YuvColour red = RgbToYuv(0xFFFF0000);
  const YuvColour blue = RgbToYuv(0xFF0000FF);
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      ASSERT_EQ(f.y[static_cast<size_t>(y * 1600 + x)], (x / 5) % 2 == 0 ? red.y : blue.y) << x << "," << y;
    }
  }
  for (int cx = 0; cx < 800; ++cx) {
    const int left = (2 * cx) / 5 % 2;
    const int right = (2 * cx + 1) / 5 % 2;
    const int expected_cb = left == right ? (left == 0 ? red.cb : blue.cb) : (red.cb + blue.cb + 1) / 2;
    for (int cy = 0; cy < 600; cy += 99) {
      ASSERT_NEAR(f.cb[static_cast<size_t>(cy * 800 + cx)], expected_cb, 1) << cx << "," << cy;
    }
  }
}

TEST(YuvComposer, EveryColourIsConvertedExactlyHoweverManyAPictureHas) {
  // Far more colours than are remembered between pixels and pictures: 2 x 2 blocks of
  // random colours at the picture's own size, then the same picture in other colours.
  std::mt19937 random(9);
  YuvComposer composer;
  Frame f(320, 240);
  for (int picture = 0; picture < 2; ++picture) {
    ScreenImage image{320, 240, std::vector<uint32_t>(320 * 240)};
    std::vector<uint32_t> blocks(160 * 120);
    for (uint32_t& b : blocks) b = 0xFF000000u | (static_cast<uint32_t>(random()) & 0xFFFFFFu);
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        image.pixels[static_cast<size_t>(y * 320 + x)] = blocks[static_cast<size_t>((y / 2) * 160 + x / 2)];
      }
    }
    composer.Compose(image, f.planes);
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const YuvColour c = RgbToYuv(image.pixels[static_cast<size_t>(y * 320 + x)]);
        ASSERT_EQ(f.y[static_cast<size_t>(y * 320 + x)], c.y) << picture << ": " << x << "," << y;
        ASSERT_EQ(f.cb[static_cast<size_t>((y / 2) * 160 + x / 2)], c.cb) << picture << ": " << x << "," << y;
        ASSERT_EQ(f.cr[static_cast<size_t>((y / 2) * 160 + x / 2)], c.cr) << picture << ": " << x << "," << y;
      }
    }
  }
}

TEST(YuvComposer, AWideFrameGetsBlackBarsBesideTheFourByThreePicture) {
  ScreenImage image{720, 400, std::vector<uint32_t>(720 * 400, 0xFFFFFFFF)};
  Frame f(320, 180);  // 4:3 inside is 240 x 180 at x = 40
  YuvComposer composer;
  composer.Compose(image, f.planes);
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 40 && x < 280;
      ASSERT_EQ(f.y[static_cast<size_t>(y * 320 + x)], inside ? 235 : 16) << x << "," << y;
      ASSERT_EQ(f.cb[static_cast<size_t>((y / 2) * 160 + x / 2)], 128) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tusk::platform
