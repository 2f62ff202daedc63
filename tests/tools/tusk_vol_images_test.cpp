// The images tusk-vol import reads: a damaged one is refused, whatever its kind, for
// anything its decoder would have to conceal or guess; a file declaring more pixels
// than its bytes can hold, or than the entry can ever use, is refused from its head;
// and every sound kind and layout of each format is still read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/record/png_file.h"
#include "support/test_support.h"
#include "tool_run.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(Bytes& out, const char* type, const Bytes& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, static_cast<uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A PNG made byte by byte, so that any part of it can be left out or broken.
struct PngPlan {
  uint32_t width = 40;
  uint32_t height = 30;
  int colour = 2;  // 0 grey, 2 RGB, 3 paletted, 4 grey and alpha, 6 RGBA
  int depth = 8;
  bool interlaced = false;
  bool palette = true;     // a PLTE chunk, for a paletted image
  uint32_t rows_held = 0;  // rows of pixel data held (0: all of them)
  bool end = true;         // the IEND chunk
};

Bytes MakePng(const PngPlan& plan) {
  const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t bits = static_cast<uint64_t>(channels[plan.colour]) * static_cast<uint64_t>(plan.depth);
  Bytes raw;
  auto rows = [&](uint32_t width, uint32_t height) {
    const uint64_t bytes = (width * bits + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
      raw.push_back(0);
      for (uint64_t x = 0; x < bytes; ++x) {
        raw.push_back(plan.colour == 3 ? static_cast<uint8_t>((x + y) % 2 * 0x11)
                                       : static_cast<uint8_t>(x * 7 + y * 3));
      }
    }
  };
  if (!plan.interlaced) {
    rows(plan.width, plan.rows_held == 0 ? plan.height : plan.rows_held);
  } else {
    const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      const uint32_t w = plan.width > static_cast<uint32_t>(x0[p]) ? (plan.width - x0[p] + dx[p] - 1) / dx[p] : 0;
      const uint32_t h = plan.height > static_cast<uint32_t>(y0[p]) ? (plan.height - y0[p] + dy[p] - 1) / dy[p] : 0;
      if (w > 0 && h > 0) rows(w, h);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  EXPECT_EQ(compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(packed_size);
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes head;
  Put32(head, plan.width);
  Put32(head, plan.height);
  head.insert(head.end(), {static_cast<uint8_t>(plan.depth), static_cast<uint8_t>(plan.colour), 0, 0,
                           static_cast<uint8_t>(plan.interlaced ? 1 : 0)});
  Chunk(out, "IHDR", head);
  if (plan.colour == 3 && plan.palette) {
    Bytes palette;
    for (int i = 0; i < (1 << plan.depth); ++i) palette.insert(palette.end(), {uint8_t(i * 9), uint8_t(200 - i), 40});
    Chunk(out, "PLTE", palette);
  }
  Chunk(out, "IDAT", packed);
  if (plan.end) Chunk(out, "IEND", {});
  return out;
}

// A progressive JPEG head declaring `side` x `side` pixels, its first scan begun, and
// (with `end`) an end marker after `bytes` bytes in all.
Bytes ProgressiveJpeg(int side, size_t bytes, bool end) {
  Bytes out = {0xFF, 0xD8};
  auto segment = [&](uint8_t marker, const Bytes& data) {
    out.insert(out.end(),
               {0xFF, marker, static_cast<uint8_t>((data.size() + 2) >> 8), static_cast<uint8_t>(data.size() + 2)});
    out.insert(out.end(), data.begin(), data.end());
  };
  Bytes tables(65, 1);
  tables[0] = 0;
  segment(0xDB, tables);
  segment(0xC2, {8, static_cast<uint8_t>(side >> 8), static_cast<uint8_t>(side), static_cast<uint8_t>(side >> 8),
                 static_cast<uint8_t>(side), 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
  Bytes huffman(18, 0);
  huffman[1] = 1;
  segment(0xC4, huffman);
  segment(0xDA, {3, 1, 0, 2, 0, 3, 0, 0, 0, 0});
  out.resize(bytes - (end ? 2 : 0), 0);
  if (end) out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// A run-length BMP (8 bits an index): every row drawn in runs, or (not `drawn`) none of
// them, the end mark at once.
Bytes RunLengthBmp(uint32_t width, uint32_t height, bool drawn) {
  Bytes pixels;
  for (uint32_t y = 0; drawn && y < height; ++y) {
    for (uint32_t x = 0; x < width;) {
      const uint32_t run = std::min<uint32_t>(width - x, 7);
      pixels.insert(pixels.end(), {static_cast<uint8_t>(run), static_cast<uint8_t>(x * 5 + y)});
      x += run;
    }
    pixels.insert(pixels.end(), {0, 0});
  }
  pixels.insert(pixels.end(), {0, 1});
  const uint32_t offset = 14 + 40 + 256 * 4;
  Bytes out = {'B', 'M'};
  auto le32 = [&](uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  le32(offset + static_cast<uint32_t>(pixels.size()));
  le32(0);
  le32(offset);
  le32(40);
  le32(width);
  le32(height);
  out.insert(out.end(), {1, 0, 8, 0});  // one plane, 8 bits
  le32(1);                              // run-length, 8 bits
  le32(static_cast<uint32_t>(pixels.size()));
  for (int i = 0; i < 4; ++i) le32(0);
  for (uint32_t i = 0; i < 256; ++i) le32(i * 0x010203u);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// An image made by the ffmpeg program from a PNG made here.
bool Convert(const TempDir& dir, const std::string& from, const std::string& to, const std::string& options = "") {
  return RunCommandIn(dir, "ffmpeg -nostdin -loglevel error -y -i " + from + " " + options + " " + to).status == 0;
}

void MakeRgbPng(const fs::path& path, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  std::string error;
  ASSERT_TRUE(platform::WritePngRgb(path.string(), width, height, pixels.data(), error)) << error;
}

Bytes Head(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }

class TuskVolImages : public ::testing::Test {
 protected:
  void SetUp() override {
    const ToolResult r = RunTuskVol("extract '" + (BuildPath() / "tusk.vol").string() + "' art", dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    MakeRgbPng(dir_ / "good.png", 160, 120);
  }

  // Imports `name` into `entry`: status 1 and the reason, the folder as it was.
  void ExpectRefused(const std::string& name, const std::string& says, const char* entry = "4") {
    SCOPED_TRACE(name);
    const Bytes manifest = ReadFile(dir_ / "art" / "volume.txt");
    const ToolResult r = RunTuskVol("import " + name + " " + entry + " art", dir_);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("tusk-vol import: " + name + " " + says, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir_ / "art" / "volume.txt"), manifest);
  }

  TempDir dir_;
};

TEST_F(TuskVolImages, AnImageItsDecoderWouldHaveToConcealOrGuessForIsRefused) {
  const Bytes good = ReadFile(dir_ / "good.png");
  struct Case {
    const char* name;
    Bytes bytes;
    const char* says;
  };
  PngPlan short_rows;
  short_rows.rows_held = 12;
  PngPlan no_palette;
  no_palette.colour = 3;
  no_palette.palette = false;
  PngPlan no_end;
  no_end.end = false;
  Bytes bad_checksum = good;
  bad_checksum[good.size() / 2] ^= 0x40;
  const Case cases[] = {
      {"short.png", MakePng(short_rows), "is damaged: its pixel data holds"},
      {"no-palette.png", MakePng(no_palette), "is damaged: it is a paletted image without a palette"},
      {"no-end.png", MakePng(no_end), "is damaged: it ends inside its chunks"},
      {"cut.png", Head(good, good.size() / 2), "is damaged: it ends inside its chunks"},
      {"checksum.png", bad_checksum, "is damaged: its IDAT chunk is not as its checksum says"},
      {"empty.png", {}, "is empty, not a PNG, JPEG, BMP or PCX image"},
      {"progressive-cut.jpg", ProgressiveJpeg(8192, 3 << 10, false), "is damaged: it ends inside its picture data"},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / c.name, c.bytes);
    ExpectRefused(c.name, c.says);
  }
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "the ffmpeg program makes the JPEG, BMP and PCX images";
  struct Made {
    const char* name;
    const char* options;
    size_t (*cut)(size_t size);  // how much of the file is kept
    const char* says;
  };
  const Made made[] = {
      {"third.jpg", "-q:v 2", [](size_t size) { return size / 3; }, "is damaged: it ends inside its picture data"},
      {"cut.bmp", "", [](size_t size) { return size * 2 / 3; }, "is damaged: it holds"},
      {"cut.pcx", "", [](size_t size) { return size / 2; }, "is damaged: it ends inside its pixels"},
      {"no-palette.pcx", "-pix_fmt pal8", [](size_t size) { return size - 769; }, "is damaged: its palette is missing"},
  };
  for (const Made& m : made) {
    const std::string whole = std::string("whole-") + m.name;
    ASSERT_TRUE(Convert(dir_, "good.png", whole, m.options)) << m.name;
    const Bytes bytes = ReadFile(dir_ / whole);
    WriteFile(dir_ / m.name, Head(bytes, m.cut(bytes.size())));
    ExpectRefused(m.name, m.says);
    // The whole file is sound.
    const ToolResult r = RunTuskVol("import " + whole + " 4 art", dir_);
    EXPECT_EQ(r.status, 0) << whole << ": " << r.err;
  }
}

// The size a file declares is read from its head and weighed before anything is
// decoded: against the bytes that could hold it, and against what the entry can use.
TEST_F(TuskVolImages, ASizeTheFileCannotHoldOrTheEntryCannotUseIsRefusedFromTheHead) {
  PngPlan huge;
  huge.width = 8000;
  huge.height = 6000;
  huge.rows_held = 1;  // whole, but holding a row of them
  const Bytes huge_png = MakePng(huge);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* entry;
    const char* says;
  };
  const Case cases[] = {
      {"huge.jpg", ProgressiveJpeg(8192, 3 << 10, true), "4",
       "is damaged: it declares 8192 x 8192 pixels, more than its "},
      {"huge.png", huge_png, "4", "is damaged: it declares 8000 x 6000 pixels, more than its"},
      {"rle.bmp", RunLengthBmp(8192, 8192, false), "4",
       "is damaged: its run-length pixels leave 67108864 of its 67108864 pixels undrawn"},
      // Weighed against the entry first: as much as the sprite can use is far less.
      {"for-the-sprite.png", huge_png, "sprite",
       "is 8000 x 6000 pixels, more than an entry of 85 x 77 can use (at most 26808320 pixels); scale it down first"},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / c.name, c.bytes);
    ExpectRefused(c.name, c.says, c.entry);
  }
}

// Each layout of the formats the checks walk is read as before: interlaced and
// 16-bit PNGs, paletted ones of few bits, greyscale with alpha; a run-length BMP.
TEST_F(TuskVolImages, EverySoundLayoutIsRead) {
  struct Case {
    const char* name;
    int colour;
    int depth;
    bool interlaced;
  };
  const Case cases[] = {
      {"interlaced.png", 2, 8, true},  {"rgba16.png", 6, 16, false},  {"paletted-2bit.png", 3, 2, true},
      {"grey-alpha.png", 4, 8, false}, {"grey-1bit.png", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PngPlan plan;
    plan.width = 37;  // no pass of the interlacing a whole number of blocks
    plan.height = 23;
    plan.colour = c.colour;
    plan.depth = c.depth;
    plan.interlaced = c.interlaced;
    WriteFile(dir_ / c.name, MakePng(plan));
    const ToolResult r = RunTuskVol(std::string("import ") + c.name + " 4 art", dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(37 x 23) imported into entry 4"), std::string::npos) << r.out;
  }
  WriteFile(dir_ / "rle.bmp", RunLengthBmp(37, 23, true));
  const ToolResult r = RunTuskVol("import rle.bmp 4 art", dir_);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace tusk::testing
