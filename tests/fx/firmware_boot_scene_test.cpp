#include "fx/firmware_boot_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fx/scene_buffers.h"
#include "machine/playback_player.h"
#include "support/stage_rig.h"

namespace tusk::fx {
namespace {

using machine::CursorPosition;
using machine::TextConsole;

struct ShownFrame {
  uint64_t retrace = 0;
  machine::VideoMode mode = machine::VideoMode::Graphics;
  TextConsole text{};
};

// A show's worth of the scene's surroundings, built fresh for each test, keeping the
// text screen of every retrace.
struct SceneRig : testing::StageRig {
  std::vector<ShownFrame> frames;

  SceneRig() {
    display.on_present = [this](const machine::DisplayFrame& f) { frames.push_back({f.retrace, f.mode, f.text}); };
    // The scene before leaves graphics mode on black, some way into the show.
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

// Row `row` of the text screen as UTF-8: plain characters as they are, the line
// characters of the configuration box as what they draw.
std::string Row(const TextConsole& text, int row) {
  std::string out;
  for (int column = 0; column < machine::kTextColumns; ++column) {
    const uint8_t c = text.CharAt(row, column);
    switch (c) {
      case 0xB3: out += "│"; break;
      case 0xB4: out += "┤"; break;
      case 0xB8: out += "╕"; break;
      case 0xC0: out += "└"; break;
      case 0xC3: out += "├"; break;
      case 0xC4: out += "─"; break;
      case 0xCD: out += "═"; break;
      case 0xD5: out += "╒"; break;
      case 0xD9: out += "┘"; break;
      default: out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
  }
  return out;
}
std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
std::string Blank() { return std::string(80, ' '); }

// The first screen at its stages: the rows that are not blank, rows 0 upwards.
void ExpectScreen(const TextConsole& text, const std::vector<std::string>& rows, CursorPosition cursor,
                  const std::string& what) {
  SCOPED_TRACE(what);
  for (int row = 0; row < machine::kTextRows; ++row) {
    const std::string want = row < static_cast<int>(rows.size()) ? Padded(rows[static_cast<size_t>(row)]) : Blank();
    EXPECT_EQ(Row(text, row), want) << "row " << row;
  }
  EXPECT_EQ(text.Cursor(), cursor) << "cursor at " << int{text.Cursor().row} << "," << int{text.Cursor().column};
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
  testing::ScriptedPlayer player(
      rig.clock, [](size_t, uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.UsePlayer(&player);
  FirmwareBootScene(rig.stage);

  // Every frame from entry to the end, one a retrace, all in text mode.
  ASSERT_FALSE(rig.frames.empty());
  EXPECT_EQ(rig.frames.front().retrace, 8u);
  for (size_t i = 0; i < rig.frames.size(); ++i) {
    EXPECT_EQ(rig.frames[i].retrace, 8u + i);
    EXPECT_EQ(rig.frames[i].mode, machine::VideoMode::Text);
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
  testing::ScriptedPlayer player(
      rig.clock, [](size_t, uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.UsePlayer(&player);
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
  testing::ScriptedPlayer player(
      rig.clock, [](size_t, uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.UsePlayer(&player);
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
  for (size_t row = 0; row < machine::kTextRows; ++row) {
    const std::string want = row < configuration.size() ? configuration[row] + "   " : Blank();
    EXPECT_EQ(Row(shown, static_cast<int>(row)), row < 2 ? Padded(configuration[row]) : want) << "row " << row;
  }
  EXPECT_EQ(shown.Cursor(), (CursorPosition{12, 0}));
  EXPECT_EQ(rig.video.Text().cells, shown.cells) << "the scene leaves the configuration screen up";
  EXPECT_EQ(rig.video.Text().Cursor(), (CursorPosition{12, 0}));
  EXPECT_EQ(rig.video.Mode(), machine::VideoMode::Text);
  EXPECT_EQ(rig.video.Palette(), machine::DefaultVgaPalette());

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
  for (int row = 0; row < machine::kTextRows; ++row) {
    for (int c = 77; c < machine::kTextColumns; ++c) EXPECT_EQ(shown.CharAt(row, c), ' ') << row << "," << c;
  }
  // Shown in the text-mode switch's light grey on black throughout.
  for (size_t i = 1; i < shown.cells.size(); i += 2) ASSERT_EQ(shown.cells[i], machine::kDefaultTextAttribute);
}

TEST(FirmwareBootScene, NeverShowsTheTextTerminator) {
  SceneRig rig;
  testing::ScriptedPlayer player(
      rig.clock, [](size_t, uint64_t r) { return static_cast<uint32_t>(kFirmwareBootClock - kReach + r); });
  rig.UsePlayer(&player);
  FirmwareBootScene(rig.stage);
  for (const ShownFrame& f : rig.frames) {
    for (size_t i = 0; i < f.text.cells.size(); i += 2) ASSERT_NE(f.text.cells[i], '$') << "retrace " << f.retrace;
  }
}

TEST(FirmwareBootScene, AClockAtOrPast3136OnEntryPrintsTheBannerAtOnce) {
  // Compared unsigned: counts with the top bit set are far past 3136, not below it.
  for (const uint32_t ticks : {3136u, 3137u, 5000u, 0x80000000u, 0xFFFFFFFFu}) {
    SceneRig rig;
    testing::ScriptedPlayer player(rig.clock, [ticks](size_t, uint64_t) { return ticks; });
    rig.UsePlayer(&player);
    FirmwareBootScene(rig.stage);
    EXPECT_EQ(player.Reads().size(), 1) << ticks;
    ExpectScreen(rig.At(8).text, {kBanner}, {1, 0}, "first frame after entry, ticks " + std::to_string(ticks));
    EXPECT_EQ(rig.clock.Retrace(), 7u + 1210) << ticks;
  }
}

TEST(FirmwareBootScene, WaitsWhileTheClockIsBelow3136) {
  // The clock stands at 3135 for a long time, then steps to 3136.
  SceneRig rig;
  testing::ScriptedPlayer player(rig.clock, [](size_t, uint64_t r) { return r < 300 ? 3135u : 3136u; });
  rig.UsePlayer(&player);
  FirmwareBootScene(rig.stage);
  ExpectScreen(rig.At(300).text, {}, {0, 0}, "still waiting");
  ExpectScreen(rig.At(301).text, {kBanner}, {1, 0}, "banner");
  EXPECT_EQ(rig.clock.Retrace(), 300u + 1210);
  // One read a retrace: the wait is paced, not spinning.
  EXPECT_EQ(player.Reads().size(), 300 - 7 + 1);
}

TEST(FirmwareBootScene, StartsWithTheMusicTimeOfAPlayerWithoutSound) {
  // The player counts 50 ticks a second of virtual time from its start; the banner is
  // printed at the first retrace by which 3136 ticks have passed.
  SceneRig rig;
  machine::PlaybackPlayer player(rig.clock, nullptr);
  player.Call(machine::kPlayerStart);
  const uint64_t started = rig.clock.Elapsed(machine::kTicksPerSecond);
  rig.UsePlayer(&player);
  FirmwareBootScene(rig.stage);
  uint64_t first = 0;
  while (first * machine::kDotsPerFrame * machine::kTicksPerSecond / machine::kDotClockHz <
         kFirmwareBootClock + started) {
    ++first;
  }
  ASSERT_GT(first, 4000u);
  ExpectScreen(rig.At(first).text, {}, {0, 0}, "before 3136 ticks");
  ExpectScreen(rig.At(first + 1).text, {kBanner}, {1, 0}, "from 3136 ticks on");
}

}  // namespace
}  // namespace tusk::fx
