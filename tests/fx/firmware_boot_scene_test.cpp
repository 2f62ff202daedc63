#include "fx/firmware_boot_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fx/scene_buffers.h"
#include "music/tick_player.h"
#include "platform/png_file.h"
#include "platform/screen_image.h"
#include "platform/text_screen_utf8.h"
#include "support/test_support.h"

namespace tusk::fx {
namespace {

using platform::CursorPosition;
using platform::TextConsole;

// A player whose tick count the test scripts as a function of the retrace.
class ScriptedPlayer final : public music::Player {
 public:
  ScriptedPlayer(const platform::FrameClock& clock, std::function<uint32_t(uint64_t)> ticks)
      : clock_(clock), ticks_(std::move(ticks)) {}
  void Call(uint16_t) override {}
  uint32_t Ticks() override {
    ++reads;
    return ticks_(clock_.Retrace());
  }
  void SetTicks(uint32_t) override {}
  int reads = 0;

 private:
  const platform::FrameClock& clock_;
  std::function<uint32_t(uint64_t)> ticks_;
};

struct ShownFrame {
  uint64_t retrace = 0;
  platform::VideoMode mode = platform::VideoMode::Graphics;
  TextConsole text{};
};

// A show's worth of the scene's surroundings, built fresh for each test.
struct SceneRig {
  platform::FrameClock clock{platform::ClockMode::Virtual};
  testing::RecordingDisplay display{false};
  platform::VideoDevice video{clock, display};
  platform::MemoryArena arena;
  platform::Console console{&video, -1};
  volume::DataVolume volume;
  music::MusicClock music{video};
  std::unique_ptr<SceneBuffers> buffers = std::make_unique<SceneBuffers>();
  Stage stage{video, arena, console, volume, music, *buffers};
  std::vector<ShownFrame> frames;

  SceneRig() {
    display.on_present = [this](const platform::DisplayFrame& f) { frames.push_back({f.retrace, f.mode, f.text}); };
    // The scene before leaves graphics mode on black, some way into the show.
    video.SetGraphicsMode();
    video.WaitFrames(7);
    frames.clear();
  }
  // The frame shown at `retrace` (every retrace presents one).
  const ShownFrame& At(uint64_t retrace) const {
    for (const ShownFrame& f : frames) {
      if (f.retrace == retrace) return f;
    }
    ADD_FAILURE() << "no frame at retrace " << retrace;
    return frames.front();
  }
};

std::string Row(const TextConsole& text, int row) { return platform::TextRowUtf8(text, row); }
std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
std::string Blank() { return std::string(80, ' '); }

// The first screen at its stages: the rows that are not blank, rows 0 upwards.
void ExpectScreen(const TextConsole& text, const std::vector<std::string>& rows, CursorPosition cursor,
                  const std::string& what) {
  SCOPED_TRACE(what);
  for (int row = 0; row < platform::kTextRows; ++row) {
    const std::string want = row < static_cast<int>(rows.size()) ? Padded(rows[static_cast<size_t>(row)]) : Blank();
    EXPECT_EQ(Row(text, row), want) << "row " << row;
  }
  EXPECT_EQ(text.Cursor(), cursor) << "cursor at " << int{text.Cursor().row} << "," << int{text.Cursor().column};
}


// The picture as the window shows it: nearest neighbour up to the next whole multiple,
// then linearly down to width x height.
platform::ScreenImage ScaledAsTheWindowShowsIt(const platform::ScreenImage& in, int width, int height) {
  const int sx = (width + in.width - 1) / in.width;
  const int sy = (height + in.height - 1) / in.height;
  const int mid_w = in.width * sx;
  const int mid_h = in.height * sy;
  const auto mid = [&](int x, int y) {
    return in.pixels[static_cast<size_t>((y / sy) * in.width + x / sx)];
  };
  platform::ScreenImage out;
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
void KeepPicture(const platform::ScreenImage& image, const std::string& name) {
  const char* dir = std::getenv("TUSK_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == '\0') return;
  std::string error;
  EXPECT_TRUE(platform::WritePngRgb(std::string(dir) + "/" + name, image.width, image.height, image.pixels.data(), error))
      << error;
}

const std::string kBanner = "AMI BIOS    v.1.3     (c)1995 American Megatrends";
const std::vector<std::string> kMemoryTest = {kBanner, "", "PENTIUM CPU at 100 Mhz", "Testing Memory..."};

std::vector<std::string> WithCount(int value) {
  std::vector<std::string> rows = kMemoryTest;
  rows.push_back(std::to_string(value));
  return rows;
}

// The clock reaches 3136 at retrace 40 of the rig (entry at 7).
constexpr uint64_t kReach = 40;

TEST(FirmwareBootScene, ShowsEachStageForItsRetracesAndNothingInBetween) {
  SceneRig rig;
  ScriptedPlayer player(rig.clock, [](uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.music.Attach(&player);
  FirmwareBootScene(rig.stage);

  // Every frame from entry to the end, one a retrace, all in text mode.
  ASSERT_FALSE(rig.frames.empty());
  EXPECT_EQ(rig.frames.front().retrace, 8u);
  for (size_t i = 0; i < rig.frames.size(); ++i) {
    EXPECT_EQ(rig.frames[i].retrace, 8u + i);
    EXPECT_EQ(rig.frames[i].mode, platform::VideoMode::Text);
  }
  // The screen changes exactly at these retraces (the first frame each new screen shows):
  // banner, memory test lines, 16 count values, the configuration screen.
  std::vector<uint64_t> changes;
  for (size_t i = 1; i < rig.frames.size(); ++i) {
    const TextConsole& a = rig.frames[i - 1].text;
    const TextConsole& b = rig.frames[i].text;
    if (a.cells != b.cells || a.Cursor() != b.Cursor()) changes.push_back(rig.frames[i].retrace);
  }
  std::vector<uint64_t> expected = {kReach + 1, kReach + 251};
  for (int k = 0; k < kMemoryCountValues; ++k) expected.push_back(kReach + 411 + 10 * static_cast<uint64_t>(k));
  expected.push_back(kReach + 711);
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(rig.clock.Retrace(), kReach + 1210) << "returns after the last 500 retraces";
  EXPECT_EQ(rig.frames.back().retrace, kReach + 1210);

  // Blank while waiting for the music, cursor at the top left.
  ExpectScreen(rig.At(kReach).text, {}, {0, 0}, "waiting");
  ExpectScreen(rig.At(kReach + 1).text, {kBanner}, {1, 0}, "banner alone");
  ExpectScreen(rig.At(kReach + 250).text, {kBanner}, {1, 0}, "banner, last frame");
  ExpectScreen(rig.At(kReach + 251).text, kMemoryTest, {4, 0}, "memory test");
  // The first value is printed 160 retraces after "Testing Memory...".
  ExpectScreen(rig.At(kReach + 410).text, kMemoryTest, {4, 0}, "just before the first value");
  ExpectScreen(rig.At(kReach + 411).text, WithCount(512), {4, 0}, "first value, cursor back on row 4");
  ExpectScreen(rig.At(kReach + 421).text, WithCount(1024), {4, 0}, "second value over the first");
  ExpectScreen(rig.At(kReach + 561).text, WithCount(8192), {5, 0}, "last value");
  ExpectScreen(rig.At(kReach + 710).text, WithCount(8192), {5, 0}, "last value, 150 retraces on");
  // Cursor placement moves the cursors of pages 1 to 3 as well.
  for (int page = 1; page < 4; ++page) EXPECT_EQ(rig.At(kReach + 700).text.cursors[page], (CursorPosition{4, 0}));
}

TEST(FirmwareBootScene, CountsInPlaceOnRowFour) {
  SceneRig rig;
  ScriptedPlayer player(rig.clock, [](uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.music.Attach(&player);
  FirmwareBootScene(rig.stage);
  for (int k = 0; k < kMemoryCountValues; ++k) {
    const uint64_t shown = kReach + 411 + 10 * static_cast<uint64_t>(k);
    const int value = (k + 1) * 512;
    // Only the current value stands on row 4, from its first frame to its last.
    for (const uint64_t r : {shown, shown + 9}) {
      EXPECT_EQ(Row(rig.At(r).text, 4), Padded(std::to_string(value))) << "retrace " << r;
      EXPECT_EQ(Row(rig.At(r).text, 5), Blank());
    }
  }
}

TEST(FirmwareBootScene, EndsOnTheConfigurationScreenWithTheCursorOnRow12) {
  SceneRig rig;
  ScriptedPlayer player(rig.clock, [](uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.music.Attach(&player);
  FirmwareBootScene(rig.stage);

  const std::string inner(75, ' ');
  const auto side = [](const std::string& text) { return "│" + text + "│"; };
  std::string double_rule, single_rule;
  for (int i = 0; i < 75; ++i) {
    double_rule += "═";
    single_rule += "─";
  }
  const std::vector<std::string> configuration = {
      "  ",
      "                               Award software inc.",
      "╒" + double_rule + "╕",
      side("Cpu Type:       Brovo 8                   Base Memory:     1 Kb            "),
      side("Co-Processor:   Na wczasach               Extended Memory: Ni ma           "),
      side("CPU Clock:      Casio                     Cache Memory:    Kasze memory?   "),
      "├" + single_rule + "┤",
      side("Disc drive A:  magnetofon                 Hard disk C: 10 Mb               "),
      side("Disc drive B:  suszarka                   Hard disk D: wypadl              "),
      side("Keyboard:      ino joystick               Mouse: Ino kulka zostala         "),
      side(inner),
      "└" + single_rule + "┘",
  };
  const TextConsole& shown = rig.At(kReach + 711).text;
  for (size_t row = 0; row < platform::kTextRows; ++row) {
    const std::string want = row < configuration.size() ? configuration[row] + "   " : Blank();
    EXPECT_EQ(Row(shown, static_cast<int>(row)), row < 2 ? Padded(configuration[row]) : want) << "row " << row;
  }
  EXPECT_EQ(shown.Cursor(), (CursorPosition{12, 0}));
  EXPECT_EQ(rig.video.Text().cells, shown.cells) << "the scene leaves the configuration screen up";
  EXPECT_EQ(rig.video.Text().Cursor(), (CursorPosition{12, 0}));
  EXPECT_EQ(rig.video.Mode(), platform::VideoMode::Text);
  EXPECT_EQ(rig.video.Palette(), platform::DefaultVgaPalette());

  // The box's bytes are the single code page 437 bytes, border at columns 0 and 76.
  struct Border {
    int row;
    uint8_t left, fill, right;
  };
  for (const Border& b : {Border{2, 0xD5, 0xCD, 0xB8}, Border{6, 0xC3, 0xC4, 0xB4}, Border{11, 0xC0, 0xC4, 0xD9}}) {
    EXPECT_EQ(shown.CharAt(b.row, 0), b.left) << b.row;
    for (int c = 1; c <= 75; ++c) EXPECT_EQ(shown.CharAt(b.row, c), b.fill) << b.row << "," << c;
    EXPECT_EQ(shown.CharAt(b.row, 76), b.right) << b.row;
  }
  for (const int row : {3, 4, 5, 7, 8, 9, 10}) {
    EXPECT_EQ(shown.CharAt(row, 0), 0xB3);
    EXPECT_EQ(shown.CharAt(row, 76), 0xB3);
  }
  for (int row = 0; row < platform::kTextRows; ++row) {
    for (int c = 77; c < platform::kTextColumns; ++c) EXPECT_EQ(shown.CharAt(row, c), ' ') << row << "," << c;
  }
  // Shown in the text-mode switch's light grey on black throughout.
  for (size_t i = 1; i < shown.cells.size(); i += 2) ASSERT_EQ(shown.cells[i], platform::kDefaultTextAttribute);
}

TEST(FirmwareBootScene, NeverShowsTheTextTerminator) {
  SceneRig rig;
  ScriptedPlayer player(rig.clock, [](uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.music.Attach(&player);
  FirmwareBootScene(rig.stage);
  for (const ShownFrame& f : rig.frames) {
    for (size_t i = 0; i < f.text.cells.size(); i += 2) ASSERT_NE(f.text.cells[i], '$') << "retrace " << f.retrace;
  }
}

TEST(FirmwareBootScene, AClockAtOrPast3136OnEntryPrintsTheBannerAtOnce) {
  // Compared unsigned: counts with the top bit set are far past 3136, not below it.
  for (const uint32_t ticks : {3136u, 3137u, 5000u, 0x80000000u, 0xFFFFFFFFu}) {
    SceneRig rig;
    ScriptedPlayer player(rig.clock, [ticks](uint64_t) { return ticks; });
    rig.music.Attach(&player);
    FirmwareBootScene(rig.stage);
    EXPECT_EQ(player.reads, 1) << ticks;
    ExpectScreen(rig.At(8).text, {kBanner}, {1, 0}, "first frame after entry, ticks " + std::to_string(ticks));
    EXPECT_EQ(rig.clock.Retrace(), 7u + 1210) << ticks;
  }
}

TEST(FirmwareBootScene, WaitsWhileTheClockIsBelow3136) {
  // The clock stands at 3135 for a long time, then steps to 3136.
  SceneRig rig;
  ScriptedPlayer player(rig.clock, [](uint64_t r) { return r < 300 ? 3135u : 3136u; });
  rig.music.Attach(&player);
  FirmwareBootScene(rig.stage);
  ExpectScreen(rig.At(300).text, {}, {0, 0}, "still waiting");
  ExpectScreen(rig.At(301).text, {kBanner}, {1, 0}, "banner");
  EXPECT_EQ(rig.clock.Retrace(), 300u + 1210);
  // One read a retrace: the wait is paced, not spinning.
  EXPECT_EQ(player.reads, 300 - 7 + 1);
}

TEST(FirmwareBootScene, StartsWithTheMusicTimeOfATickPlayer) {
  // The player counts 50 ticks a second of virtual time from its start; the banner is
  // printed at the first retrace by which 3136 ticks have passed.
  SceneRig rig;
  music::TickPlayer player(rig.clock);
  player.Call(music::kPlayerStart);
  const uint64_t started = rig.clock.Elapsed(music::kTicksPerSecond);
  rig.music.Attach(&player);
  FirmwareBootScene(rig.stage);
  uint64_t first = 0;
  while (first * platform::kDotsPerFrame * music::kTicksPerSecond / platform::kDotClockHz < kFirmwareBootClock + started) {
    ++first;
  }
  ASSERT_GT(first, 4000u);
  ExpectScreen(rig.At(first).text, {}, {0, 0}, "before 3136 ticks");
  ExpectScreen(rig.At(first + 1).text, {kBanner}, {1, 0}, "from 3136 ticks on");
}

TEST(FirmwareBootScene, TheConfigurationBoxIsDrawnWithJoinedLines) {
  SceneRig rig;
  ScriptedPlayer player(rig.clock, [](uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.music.Attach(&player);
  std::unique_ptr<platform::DisplayFrame> kept = std::make_unique<platform::DisplayFrame>();
  const std::vector<std::pair<uint64_t, std::string>> wanted = {
      {kReach + 1, "firmware-banner"}, {kReach + 460, "firmware-count"}, {kReach + 711, "firmware-configuration"}};
  std::vector<platform::ScreenImage> images;
  rig.display.on_present = [&](const platform::DisplayFrame& f) {
    for (const auto& [retrace, name] : wanted) {
      if (f.retrace != retrace) continue;
      platform::ScreenImage image;
      platform::RenderScreenImage(f, image);
      KeepPicture(image, name + ".png");
      KeepPicture(ScaledAsTheWindowShowsIt(image, 960, 720), name + "-960x720.png");
      images.push_back(std::move(image));
    }
  };
  FirmwareBootScene(rig.stage);
  ASSERT_EQ(images.size(), wanted.size());
  const platform::ScreenImage& box = images.back();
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
}  // namespace tusk::fx
