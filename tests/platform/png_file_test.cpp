#include "platform/png_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tusk::platform {
namespace {

TEST(PngFile, WritesRgbAndPalettedImagesWithTheirSignature) {
  testing::TempDir dir;
  const uint32_t rgb[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  std::string error;
  ASSERT_TRUE(WritePngRgb((dir / "rgb.png").string(), 3, 2, rgb, error)) << error;
  uint8_t palette[768] = {};
  palette[3] = 255;
  const uint8_t indices[4] = {0, 1, 1, 0};
  ASSERT_TRUE(WritePngIndexed((dir / "idx.png").string(), 2, 2, indices, palette, error)) << error;
  for (const char* name : {"rgb.png", "idx.png"}) {
    const auto bytes = testing::ReadFile(dir / name);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    // IHDR: width and height, big-endian, at bytes 16..23.
    EXPECT_EQ(bytes[19], name[0] == 'r' ? 3 : 2);
    EXPECT_EQ(bytes[23], 2);
  }
  EXPECT_FALSE(WritePngRgb((dir / "no" / "such" / "dir.png").string(), 1, 1, rgb, error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);
}

}  // namespace
}  // namespace tusk::platform
