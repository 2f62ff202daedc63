// GIF clips: the coder's files as FFmpeg decodes them, and clips of the show whose
// every frame is the picture shown at the retrace nearest its grid point, exactly, and
// at the default size the nearest scaling of the same pictures.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine/frame_clock.h"
#include "platform/record/gif_file.h"
#include "platform/record/gif_recorder.h"
#include "platform/record/picture_scaler.h"
#include "record_fixtures.h"

namespace tusk::testing {
namespace {

bool HaveFfmpeg() { return HaveProgram("ffmpeg") && HaveProgram("ffprobe"); }

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}

// Each frame's timestamp in hundredths of a second, as FFmpeg reads the file.
std::vector<int64_t> FrameHundredths(const std::filesystem::path& file) {
  int status = 0;
  const auto text =
      Capture("ffprobe -v error -select_streams v -show_entries frame=pts -of csv=p=0 '" + file.string() + "'", status);
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::vector<int64_t> pts;
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) pts.push_back(std::atoll(line.c_str()));
  }
  return pts;
}

struct CoderCase {
  int width, height;
  size_t colours;  // in the global table
  const char* what;
};

// Pictures of random indices (the string table fills and starts again many times),
// flat ones (long runs) and every table size, each followed by a smaller frame with a
// local table: FFmpeg's decoder gives back every pixel's colour.
TEST(GifFile, FfmpegDecodesEveryPixelAsWritten) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const CoderCase cases[] = {
      {320, 200, 256, "random indices, all 256 colours"},
      {64, 48, 2, "two colours"},
      {17, 9, 5, "an odd size, five colours"},
      {640, 480, 1, "one colour"},
      {300, 20, 16, "sixteen colours"},
  };
  for (const CoderCase& c : cases) {
    std::mt19937 random(static_cast<uint32_t>(c.width * 7 + c.height));
    std::vector<uint32_t> global(c.colours);
    for (uint32_t& colour : global) colour = 0xFF000000u | (random() & 0xFFFFFFu);
    platform::GifImage first;
    first.width = c.width;
    first.height = c.height;
    // Runs of random length, so that both long strings and new ones are coded.
    for (size_t i = 0; i < static_cast<size_t>(c.width * c.height);) {
      const auto index = static_cast<uint8_t>(random() % c.colours);
      for (size_t run = 1 + random() % 6; run > 0 && i < static_cast<size_t>(c.width * c.height); --run, ++i) {
        first.indices.push_back(index);
      }
    }
    platform::GifImage second;
    second.x = c.width / 3;
    second.y = c.height / 4;
    second.width = c.width - second.x;
    second.height = c.height / 2;
    second.local_colours = {0xFF102030u, 0xFFFFFFFFu, 0xFF00FF00u};
    for (int i = 0; i < second.width * second.height; ++i)
      second.indices.push_back(static_cast<uint8_t>((i % 3) * (i % 3) % 3));

    std::vector<uint8_t> bytes;
    platform::AppendGifHeader(bytes, c.width, c.height, global);
    platform::AppendGifTiming(bytes, 10);
    platform::AppendGifImage(bytes, first);
    platform::AppendGifTiming(bytes, 4);
    platform::AppendGifImage(bytes, second);
    platform::AppendGifTrailer(bytes);
    TempDir dir;
    WriteBytes(dir / "a.gif", bytes);

    std::vector<uint32_t> expected(static_cast<size_t>(c.width * c.height));
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = global[first.indices[i]];
    const auto decoded = DecodeFrames(dir / "a.gif", c.width, c.height);
    ASSERT_EQ(decoded.size(), 2u) << c.what;
    EXPECT_TRUE(decoded[0] == expected) << c.what;
    for (int y = 0; y < second.height; ++y) {
      for (int x = 0; x < second.width; ++x) {
        expected[static_cast<size_t>((second.y + y) * c.width + second.x + x)] =
            second.local_colours[second.indices[static_cast<size_t>(y * second.width + x)]];
      }
    }
    EXPECT_TRUE(decoded[1] == expected) << c.what << ": the second frame drawn over the first";
    EXPECT_EQ(FrameHundredths(dir / "a.gif"), (std::vector<int64_t>{0, 10})) << c.what;
  }
}

TEST(GifClip, TheGridAndTheLengthAreTheNearestHundredths) {
  // Retrace r starts at r x 1796/125875 s.
  EXPECT_EQ(platform::ClipGridPoint(0), 0u);
  EXPECT_EQ(platform::ClipGridPoint(1), 1u);    // 0.714 steps
  EXPECT_EQ(platform::ClipGridPoint(2), 1u);    // 1.427
  EXPECT_EQ(platform::ClipGridPoint(3), 2u);    // 2.141
  EXPECT_EQ(platform::ClipGridPoint(70), 50u);  // 49.94
  EXPECT_EQ(platform::ClipHundredths(70), 100u);
  EXPECT_EQ(platform::ClipHundredths(12124), 17299u);  // 172.987 s
  EXPECT_TRUE(platform::IsGifClip("a.GIF"));
  EXPECT_FALSE(platform::IsGifClip("gif"));
}

// The start of retrace `r` as a time --screenshot takes to mean that retrace.
std::string RetraceTime(uint64_t r) {
  const uint64_t us = (r * machine::kRetraceRateDenominator * 1000000 + machine::kRetraceRateNumerator - 1) /
                      machine::kRetraceRateNumerator;
  char text[40];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%06" PRIu64, us / 1000000, us % 1000000);
  return text;
}

uint64_t Microseconds(const char* seconds) { return static_cast<uint64_t>(std::llround(std::atof(seconds) * 1e6)); }

struct ClipCase {
  const char* from;  // seconds
  const char* to;
  int width, height;  // 0 x 0: the default size
  const char* what;
};

// A screenshot at the screen's own size (320 x 200, or 720 x 400 for the text screen)
// as a clip of `width` x `height` holds it: the whole clip at the screen's
// proportions, else the 4:3 picture between black bars, each pixel the one under its
// centre.
std::vector<uint32_t> NearestScaling(const platform::ScreenImage& native, int width, int height) {
  const bool screen_shaped = width * 200 == height * 320;
  const platform::PictureRect rect =
      screen_shaped ? platform::PictureRect{0, 0, width, height} : platform::FourByThreeRect(width, height);
  std::vector<uint32_t> out(static_cast<size_t>(width * height), 0xFF000000u);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const int sx = (2 * x + 1) * native.width / (2 * rect.width);
      const int sy = (2 * y + 1) * native.height / (2 * rect.height);
      out[static_cast<size_t>((rect.y + y) * width + rect.x + x)] =
          native.pixels[static_cast<size_t>(sy * native.width + sx)];
    }
  }
  return out;
}

// Every grid point of the clip shows the screenshot of the last retrace whose nearest
// grid point it is, pixel for pixel; the clip lasts as long as its retraces.
TEST(GifClip, EachGridPointShowsTheScreenshotOfItsRetraceExactly) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const ClipCase cases[] = {
      {"20", "21.5", 320, 200, "the duck over the panorama, at the screen's size"},
      {"0", "1.2", 0, 0, "the blank text screen, then the panorama"},
      {"62.5", "64", 0, 0, "the firmware screen, its cursor blinking"},
      {"62.5", "63.5", 720, 400, "the firmware screen between black bars"},
  };
  for (const ClipCase& c : cases) {
    TempDir dir;
    const std::string size = c.width == 0 ? "" : " --size " + std::to_string(c.width) + "x" + std::to_string(c.height);
    const int width = c.width == 0 ? 640 : c.width;
    const int height = c.height == 0 ? 480 : c.height;
    const RunResult r = RunTusk(dir, std::string("--record clip.gif --from ") + c.from + " --to " + c.to + size);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    const auto frames = DecodeFrames(dir / "clip.gif", width, height);
    const auto starts = FrameHundredths(dir / "clip.gif");
    ASSERT_EQ(frames.size(), starts.size()) << c.what;
    ASSERT_GT(frames.size(), 3u) << c.what;
    for (size_t i = 0; i < starts.size(); ++i) {
      EXPECT_EQ(starts[i] % 2, 0) << c.what << ": frame " << i << " off the grid of fiftieths";
      if (i > 0) {
        EXPECT_FALSE(frames[i] == frames[i - 1]) << c.what << ": frame " << i << " repeats the one before";
      }
    }

    const uint64_t from = machine::RetraceAtMicroseconds(Microseconds(c.from));
    const uint64_t to = machine::RetraceAtMicroseconds(Microseconds(c.to));
    const uint64_t retraces = to - from;
    const double seconds_each = 1796.0 / 125875.0;
    const auto end = std::llround(static_cast<double>(retraces) * seconds_each * 100);
    EXPECT_NEAR(ProbeFormatDuration(dir / "clip.gif"), static_cast<double>(end) / 100, 0.001) << c.what;

    // Grid point k (k / 50 s) shows retrace r_k: the last whose nearest grid point is
    // k or before.
    std::vector<uint64_t> shown;
    for (int64_t k = 0; 2 * k + 2 <= end; ++k) {
      uint64_t at = 0;
      while (at + 1 < retraces && std::llround(static_cast<double>(at + 1) * seconds_each * 50) <= k) ++at;
      shown.push_back(at);
    }
    std::set<uint64_t> wanted(shown.begin(), shown.end());
    std::string shots;
    for (const uint64_t at : wanted) {
      shots += " --screenshot " + RetraceTime(from + at) + " shot" + std::to_string(at) + ".png";
    }
    // At the screen's own size, and at the clip's where that is the same picture.
    const RunResult taken = RunTusk(dir, shots);
    ASSERT_EQ(taken.status, 0) << taken.err;
    std::map<uint64_t, std::vector<uint32_t>> screenshots;
    for (const uint64_t at : wanted) {
      const platform::ScreenImage native = ReadPng(dir / ("shot" + std::to_string(at) + ".png"));
      ASSERT_GT(native.width, 0);
      screenshots[at] = NearestScaling(native, width, height);
    }
    if (width == 320 && height == 200) {
      ASSERT_EQ(RunTusk(dir, shots + " --size 320x200 --force").status, 0);
      for (const uint64_t at : wanted) {
        EXPECT_TRUE(ReadPng(dir / ("shot" + std::to_string(at) + ".png")).pixels == screenshots[at])
            << "--screenshot --size 320x200 of retrace " << from + at;
      }
    }

    size_t frame = 0;
    for (size_t k = 0; k < shown.size(); ++k) {
      while (frame + 1 < starts.size() && starts[frame + 1] <= static_cast<int64_t>(2 * k)) ++frame;
      EXPECT_TRUE(frames[frame] == screenshots[shown[k]])
          << c.what << ": grid point " << k << " should show retrace " << from + shown[k];
    }
    EXPECT_EQ(frame + 1, starts.size()) << c.what << ": every frame is shown at some grid point";
  }
}

// At the default 640 x 480 (the 4:3 picture of the window), the same frames at the
// same times, each pixel the one under its centre in the clip at the screen's size:
// rows and columns repeated, no colour that was not there.
TEST(GifClip, AtTheDefaultSizeIsTheNearestScalingOfTheSamePictures) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const RunResult small = RunTusk(dir, "--record small.gif --from 20 --to 21 --size 320x200");
  ASSERT_EQ(small.status, 0) << small.err;
  const RunResult large = RunTusk(dir, "--record large.gif --from 20 --to 21");
  ASSERT_EQ(large.status, 0) << large.err;
  const auto a = DecodeFrames(dir / "small.gif", 320, 200);
  const auto b = DecodeFrames(dir / "large.gif", 640, 480);
  ASSERT_EQ(FrameHundredths(dir / "small.gif"), FrameHundredths(dir / "large.gif"));
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t f = 0; f < a.size(); ++f) {
    size_t wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const uint32_t source = a[f][static_cast<size_t>((2 * y + 1) * 200 / 960 * 320 + (2 * x + 1) * 320 / 1280)];
        if (b[f][static_cast<size_t>(y * 640 + x)] != source) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u) << "frame " << f;
  }
  // Only the rectangle around the duck changes: a second of it stays small.
  EXPECT_LT(std::filesystem::file_size(dir / "large.gif"), 1u << 20);
}

}  // namespace
}  // namespace tusk::testing
