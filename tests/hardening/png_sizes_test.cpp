// tusk-vol build given tiny PNG files that declare huge pictures: each is refused
// from its head, naming the file and both sizes, before any room is made for its
// pixels: the program stays small however large the picture declared.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

namespace fs = std::filesystem;

// A PNG chunk: length, type, data, CRC over type and data.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  const auto size = static_cast<uint32_t>(data.size());
  for (const int shift : {24, 16, 8, 0}) png.push_back(static_cast<uint8_t>(size >> shift));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const auto crc = static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start)));
  for (const int shift : {24, 16, 8, 0}) png.push_back(static_cast<uint8_t>(crc >> shift));
}

// A 1-bit paletted PNG declaring `side` x `side` pixels, its data as large as such a
// picture could be packed into (32 KiB for 16384 x 16384).
std::vector<uint8_t> HugeOneBitPng(uint32_t side) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> head;
  for (int i = 0; i < 2; ++i) {
    for (const int shift : {24, 16, 8, 0}) head.push_back(static_cast<uint8_t>(side >> shift));
  }
  head.insert(head.end(), {1, 3, 0, 0, 0});  // 1 bit, paletted, deflate, no filter, no interlace
  AppendChunk(png, "IHDR", head);
  AppendChunk(png, "PLTE", {0, 0, 0, 255, 255, 255});
  const uint64_t packed = uint64_t{side} * side / 8;
  AppendChunk(png, "IDAT", std::vector<uint8_t>(static_cast<size_t>(packed / 1000), 0));
  AppendChunk(png, "IEND", {});
  return png;
}

TEST(PngSizes, AHugePictureDeclaredInATinyFileIsRefusedFromItsHead) {
  testing::TempDir dir;
  RunOptions tool;
  tool.program = TuskVolBinary();
  ASSERT_EQ(RunTusk(dir, {"extract", testing::BuildDir() + "/tusk.vol", "art"}, tool).status, 0);
  const std::vector<uint8_t> huge = HugeOneBitPng(16384);
  ASSERT_LT(huge.size(), 40000u);
  // A picture or the sprite of another size is pointed to import, which makes any
  // image into one; a swatch is not.
  const std::string import = "tusk-vol import art/";
  const std::string makes = " art makes any PNG, JPEG, BMP or PCX image into the ";
  const struct {
    const char* file;
    std::string said;
  } cases[] = {
      {"04-closing.png", "entry 4 (closing): art/04-closing.png is 16384 x 16384, a picture is 320 x 200; " + import +
                             "04-closing.png 4" + makes + "picture this entry needs"},
      {"01-panorama-left.png",
       "entry 1 (panorama-left): art/01-panorama-left.png is 16384 x 16384, a picture is "
       "320 x 200; " +
           import + "01-panorama-left.png 1" + makes + "picture this entry needs"},
      {"03-closing-palette.png",
       "entry 3 (closing-palette): art/03-closing-palette.png is 16384 x 16384, a swatch "
       "is 16 x 16 equal cells, at most 1024 x 1024"},
      {"08-sprite.png",
       "entry 8 (sprite): art/08-sprite.png is 16384 x 16384 = 268435456 pixels, the sprite holds "
       "6545; " +
           import + "08-sprite.png 8" + makes + "sprite this entry needs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> sound = testing::ReadFile(dir / "art" / c.file);
    testing::WriteFile(dir / "art" / c.file, huge);
    const RunResult r = RunTusk(dir, {"build", "art", "-o", "new.vol"}, tool);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tusk-vol build: " + c.said + "\n");
    EXPECT_FALSE(fs::exists(dir / "new.vol"));
    // Its pixels would be 256 MiB (and as much again to read them into): none of it
    // was asked for.
    EXPECT_LT(r.peak_rss_kb, 128 * 1024) << "peak resident size in KiB";
    testing::WriteFile(dir / "art" / c.file, sound);
  }
  EXPECT_EQ(RunTusk(dir, {"build", "art", "-o", "new.vol"}, tool).status, 0) << "the sound files build";
}

}  // namespace
}  // namespace tusk::hardening
