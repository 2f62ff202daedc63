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

TEST(PngFile, ReadsBackAPalettedImageExactly) {
  testing::TempDir dir;
  std::vector<uint8_t> indices(37 * 11);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(255 - i % 256);
  std::string error;
  ASSERT_TRUE(WritePngIndexed((dir / "p.png").string(), 37, 11, indices.data(), palette.data(), error)) << error;
  IndexedImage image;
  ASSERT_TRUE(ReadPngIndexed((dir / "p.png").string(), image, error)) << error;
  EXPECT_EQ(image.width, 37);
  EXPECT_EQ(image.height, 11);
  EXPECT_EQ(image.indices, indices);
  EXPECT_EQ(image.palette_rgb8, palette);
}

TEST(PngFile, RefusesWhatIsNotAPalettedPng) {
  testing::TempDir dir;
  const uint32_t rgb[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  std::string error;
  ASSERT_TRUE(WritePngRgb((dir / "rgb.png").string(), 2, 2, rgb, error));
  uint8_t palette[768] = {};
  const uint8_t indices[4] = {0, 1, 2, 3};
  ASSERT_TRUE(WritePngIndexed((dir / "idx.png").string(), 2, 2, indices, palette, error));
  auto cut = testing::ReadFile(dir / "idx.png");
  cut.resize(cut.size() - 30);
  testing::WriteFile(dir / "cut.png", cut);
  testing::WriteFile(dir / "text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  struct Case {
    const char* file;
    const char* says;
  };
  for (const Case& c : {Case{"rgb.png", "not a paletted PNG (it is RGB)"}, Case{"cut.png", "cut.png: "},
                        Case{"text.png", "is not a PNG file"}, Case{"none.png", "cannot open"}}) {
    IndexedImage image;
    error.clear();
    EXPECT_FALSE(ReadPngIndexed((dir / c.file).string(), image, error)) << c.file;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.file << ": " << error;
    EXPECT_TRUE(image.indices.empty());
  }
}

}  // namespace
}  // namespace tusk::platform
