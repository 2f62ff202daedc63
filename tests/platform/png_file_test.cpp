/*
 * Writes small RGB and paletted PNG files and checks their signature and head, reads a paletted
 * picture back to the same indices and palette, and checks the ways a read is refused. The
 * refusals are a size the caller rejects from the head, a file that is RGB, cut short, not a PNG
 * or missing, and a head declaring more pixels than its bytes can hold. After each refused read
 * the image's indices are empty.
 */
#include "platform/record/png_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tusk::platform {
namespace {

TEST(PngFile, WritesRgbAndPalettedImagesWithTheirSignature) {
  testing::TempDir dir;
  // Six pixels for the 3 x 2 picture, one 32-bit value each, with the top byte 0xFF in every one.
  const uint32_t rgb[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  std::string error;
  ASSERT_TRUE(WritePngRgb((dir / "rgb.png").string(), 3, 2, rgb, error)) << error;
  // 768 bytes are 256 palette entries of three bytes each; setting byte 3 makes entry 1's first
  // component 255 while entry 0 stays all zero.
  uint8_t palette[768] = {};
  palette[3] = 255;
  const uint8_t indices[4] = {0, 1, 1, 0};
  ASSERT_TRUE(WritePngIndexed((dir / "idx.png").string(), 2, 2, indices, palette, error)) << error;
  for (const char* name : {"rgb.png", "idx.png"}) {
    const auto bytes = testing::ReadFile(dir / name);
    ASSERT_GT(bytes.size(), 8u);
    // Both kinds of file must open with the same eight-byte PNG signature.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    // IHDR: width and height, big-endian, at bytes 16..23.
    EXPECT_EQ(bytes[19], name[0] == 'r' ? 3 : 2);
    // Byte 19 is the low byte of the width (3 for rgb.png, 2 for idx.png) and byte 23 that of the
    // height, which is 2 for both.
    EXPECT_EQ(bytes[23], 2);
  }
  // The reason alone: the caller names the file.
  EXPECT_FALSE(WritePngRgb((dir / "no" / "such" / "dir.png").string(), 1, 1, rgb, error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST(PngFile, ReadsBackAPalettedImageExactly) {
  testing::TempDir dir;
  std::vector<uint8_t> indices(37 * 11);
  // i * 7 wraps modulo 256, and since 7 is odd the first 256 of the 407 pixels take every index
  // once, so an index lost or remapped shows.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> palette(768);
  // Neighbouring palette bytes differ, so a component moved within or between entries would not
  // compare equal.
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

// The size a caller wants is asked with the sizes the head declares; a size it
// refuses is its error, and nothing of the picture is read.
TEST(PngFile, ASizeTheCallerRefusesIsRefusedFromTheHead) {
  testing::TempDir dir;
  std::vector<uint8_t> indices(37 * 11, 1);
  std::vector<uint8_t> palette(768, 9);
  std::string error;
  ASSERT_TRUE(WritePngIndexed((dir / "p.png").string(), 37, 11, indices.data(), palette.data(), error)) << error;
  std::vector<std::pair<int, int>> asked;
  const auto refuse = [&](int width, int height) {
    asked.emplace_back(width, height);
    return std::string("not ") + std::to_string(width) + " x " + std::to_string(height);
  };
  IndexedImage image;
  // A width left from before: it reads 0 afterwards, so a refused read still resets the image.
  image.width = 5;
  EXPECT_FALSE(ReadPngIndexed((dir / "p.png").string(), image, error, refuse));
  EXPECT_EQ(error, "not 37 x 11");
  // The check is asked exactly once, with the declared 37 x 11.
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{37, 11}}));
  EXPECT_EQ(image.width, 0);
  EXPECT_TRUE(image.indices.empty());
  const auto accept = [](int, int) { return std::string(); };
  ASSERT_TRUE(ReadPngIndexed((dir / "p.png").string(), image, error, accept)) << error;
  EXPECT_EQ(image.indices, indices);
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
  // Dropping the last 30 bytes leaves a file that starts as a PNG but ends short; its error is
  // expected to begin with the file's name.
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

// The CRC-32 that PNG chunks carry, bit by bit with the reflected polynomial; 0u - (crc & 1u) is
// all ones only when the low bit is set, so the polynomial is folded in just then.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A file's pixels are only made room for when its data can hold them: a tiny file
// declaring the largest sides is refused at once; a large picture that compresses
// well is read.
TEST(PngFile, RefusesPixelsItsBytesCannotHold) {
  testing::TempDir dir;
  uint8_t palette[768] = {};
  std::string error;
  const uint8_t indices[4] = {0, 1, 1, 0};
  ASSERT_TRUE(WritePngIndexed((dir / "small.png").string(), 2, 2, indices, palette, error));
  std::vector<uint8_t> bytes = testing::ReadFile(dir / "small.png");
  // IHDR: length (4), "IHDR" at 12, width at 16, height at 20, CRC over type and data at 29.
  ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  for (const size_t at : {size_t{16}, size_t{20}}) {
    bytes[at] = 0;
    bytes[at + 1] = 0;
    bytes[at + 2] = 0x40;  // 16384
    bytes[at + 3] = 0;
  }
  // Recomputed over the 4 type bytes and 13 data bytes after the edit, so the head keeps a
  // matching checksum and the error expected is the one about the declared size.
  const uint32_t crc = Crc32(bytes.data() + 12, 17);
  // Stored big-endian: a shift of 24 for byte 29 down to 0 for byte 32.
  for (int i = 0; i < 4; ++i) bytes[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  testing::WriteFile(dir / "claims.png", bytes);
  IndexedImage image;
  EXPECT_FALSE(ReadPngIndexed((dir / "claims.png").string(), image, error));
  EXPECT_EQ(error, (dir / "claims.png").string() + " declares 16384 x 16384 pixels, more than its " +
                       std::to_string(bytes.size()) + " bytes can hold");
  EXPECT_TRUE(image.indices.empty());

  // 4096 x 4096 of one colour: 16 MiB in a few kilobytes.
  const std::vector<uint8_t> plain(size_t{4096} * 4096, 7);
  ASSERT_TRUE(WritePngIndexed((dir / "large.png").string(), 4096, 4096, plain.data(), palette, error));
  // Under 16777216 / 200, about 84 kB, so the read that follows shows a picture with far fewer
  // bytes than pixels is accepted when its data compresses.
  EXPECT_LT(std::filesystem::file_size(dir / "large.png"), plain.size() / 200);
  ASSERT_TRUE(ReadPngIndexed((dir / "large.png").string(), image, error)) << error;
  EXPECT_EQ(image.indices, plain);
}

}  // namespace
}  // namespace tusk::platform
