// The firmware screen as the window and the recordings draw it: the text screen in
// 9 x 16 cells, the configuration box's lines joined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fx/firmware_boot_scene.h"
#include "platform/record/png_file.h"
#include "platform/text/screen_image.h"
#include "support/stage_rig.h"

namespace tusk::platform {
namespace {

constexpr uint64_t kReach = 40;

// The picture as the window shows it: nearest neighbour up to the next whole multiple,
// then linearly down to width x height.
ScreenImage ScaledAsTheWindowShowsIt(const ScreenImage& in, int width, int height) {
  const int sx = (width + in.width - 1) / in.width;
  const int sy = (height + in.height - 1) / in.height;
  const int mid_w = in.width * sx;
  const int mid_h = in.height * sy;
  const auto mid = [&](int x, int y) { return in.pixels[static_cast<size_t>((y / sy) * in.width + x / sx)]; };
  ScreenImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const double fy = std::clamp((y + 0.5) * mid_h / height - 0.5, 0.0, mid_h - 1.0);
    const int y0 = static_cast<int>(fy);
    const int y1 = std::min(y0 + 1, mid_h - 1);
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * mid_w / width - 0.5, 0.0, mid_w - 1.0);
      const int x0 = static_cast<int>(fx);
      const int x1 = std::min(x0 + 1, mid_w - 1);
      const double wx = fx - x0;
      uint32_t pixel = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const auto c = [&](uint32_t p) { return static_cast<double>((p >> shift) & 0xFF); };
        const double top = c(mid(x0, y0)) * (1 - wx) + c(mid(x1, y0)) * wx;
        const double bottom = c(mid(x0, y1)) * (1 - wx) + c(mid(x1, y1)) * wx;
        pixel |= static_cast<uint32_t>(top * (1 - wy) + bottom * wy + 0.5) << shift;
      }
      out.pixels[static_cast<size_t>(y * width + x)] = pixel;
    }
  }
  return out;
}

// With TUSK_SCREENSHOT_DIR set, the pictures are kept there to be looked at.
void KeepPicture(const ScreenImage& image, const std::string& name) {
  const char* dir = std::getenv("TUSK_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == '\0') return;
  std::string error;
  EXPECT_TRUE(WritePngRgb(std::string(dir) + "/" + name, image.width, image.height, image.pixels.data(), error))
      << error;
}

TEST(FirmwareScreenImage, TheConfigurationBoxIsDrawnWithJoinedLines) {
  testing::StageRig rig;
  // The scene before leaves graphics mode on black, some way into the show; the clock
  // reaches the scene's start at retrace 40.
  rig.video.WaitFrames(7);
  testing::ScriptedPlayer player(
      rig.clock, [](size_t, uint64_t r) { return static_cast<uint32_t>(fx::kFirmwareBootClock - kReach + r); });
  rig.UsePlayer(&player);
  const std::vector<std::pair<uint64_t, std::string>> wanted = {
      {kReach + 1, "firmware-banner"}, {kReach + 460, "firmware-count"}, {kReach + 711, "firmware-configuration"}};
  std::vector<ScreenImage> images;
  rig.display.on_present = [&](const machine::DisplayFrame& f) {
    for (const auto& [retrace, name] : wanted) {
      if (f.retrace != retrace) continue;
      ScreenImage image;
      RenderScreenImage(f, image);
      KeepPicture(image, name + ".png");
      KeepPicture(ScaledAsTheWindowShowsIt(image, 960, 720), name + "-960x720.png");
      images.push_back(std::move(image));
    }
  };
  fx::FirmwareBootScene(rig.stage);
  ASSERT_EQ(images.size(), wanted.size());
  const ScreenImage& box = images.back();
  ASSERT_EQ(box.width, 720);
  ASSERT_EQ(box.height, 400);
  constexpr uint32_t kGrey = 0xFFAAAAAA;
  // Rows 2..11 hold the box, columns 0..76: its outline is a closed frame. Every scan
  // line of row 2 that the double line lights is lit from the left side's stroke to the
  // right side's, and so are the separator (row 6) and the bottom (row 11).
  const auto lit = [&](int x, int y) { return box.pixels[static_cast<size_t>(y * 720 + x)] == kGrey; };
  int left = 0;
  while (!lit(left, 3 * 16)) ++left;  // the vertical stroke of row 3, column 0
  int right = 76 * 9 + 8;
  while (!lit(right, 3 * 16)) --right;  // and of column 76
  int horizontal_lines = 0;
  for (int y = 2 * 16; y < 12 * 16; ++y) {
    if (!lit(40 * 9 + 4, y)) continue;  // a scan line the border lights in the middle
    ++horizontal_lines;
    for (int x = left; x <= right; ++x) ASSERT_TRUE(lit(x, y)) << x << "," << y;
  }
  EXPECT_EQ(horizontal_lines, 4);
  // The sides run unbroken from the top line to the bottom line.
  int top = 2 * 16;
  while (!lit(40 * 9 + 4, top)) ++top;
  int bottom = 12 * 16 - 1;
  while (!lit(40 * 9 + 4, bottom)) --bottom;
  for (int y = top; y <= bottom; ++y) {
    ASSERT_TRUE(lit(left, y)) << y;
    ASSERT_TRUE(lit(right, y)) << y;
  }
  // Light grey on black throughout, the cursor's underline on row 12 included.
  for (const uint32_t p : box.pixels) ASSERT_TRUE(p == kGrey || p == 0xFF000000u);
}

}  // namespace
}  // namespace tusk::platform
