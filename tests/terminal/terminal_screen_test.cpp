// The cells a frame becomes in a terminal, and the bytes that draw them.
#include "platform/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/cp437.h"
#include "support/test_support.h"
#include "terminal_scenarios.h"
#include "tmux_session.h"

namespace tusk::platform {
namespace {

TEST(FitPicture, KeepsFourByThreeAndCentres) {
  struct Case {
    TerminalSize size;
    PictureFit fit;
  };
  const Case cases[] = {
      {{80, 24}, {8, 0, 64, 48, 24}},        // height bound
      {{160, 50}, {13, 0, 133, 100, 50}},    // height bound, odd margin
      {{120, 60}, {0, 7, 120, 90, 45}},      // width bound: centred vertically
      {{100, 75}, {0, 18, 100, 75, 38}},     // an odd dot height leaves the last lower half black
      {{400, 100}, {67, 0, 266, 200, 100}},  // larger than the screen: dots repeat pixels
      {{1, 1}, {0, 0, 1, 1, 1}},
      {{0, 24}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPicture(c.size), c.fit) << c.size.columns << "x" << c.size.rows;
  }
}

TEST(FitText, CentresOrFollowsTheCursor) {
  struct Case {
    TerminalSize size;
    int cursor_row;
    TextFit fit;
  };
  const Case cases[] = {
      {{80, 25}, 24, {0, 0, 0}},  {{100, 30}, 12, {10, 2, 0}},
      {{80, 24}, 12, {0, 0, 0}},  {{80, 24}, 24, {0, 0, 1}},  // one row short: the cursor's row stays in view
      {{60, 10}, 20, {0, 0, 11}}, {{60, 10}, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitText(c.size, c.cursor_row), c.fit)
        << c.size.columns << "x" << c.size.rows << " cursor " << c.cursor_row;
  }
}

std::unique_ptr<machine::DisplayFrame> GraphicsFrame() {
  auto frame = std::make_unique<machine::DisplayFrame>();
  frame->mode = machine::VideoMode::Graphics;
  frame->show_owns_display = true;
  frame->palette.fill(0);
  frame->palette[3] = frame->palette[4] = frame->palette[5] = 63;  // colour 1 white
  return frame;
}

TEST(TerminalScreen, EachDotIsTheAverageOfThePixelsItCovers) {
  // 160 x 70: 160 x 120 dots, each two pixels wide, 60 rows from row 5. Columns alternate black and white,
  // so every dot is half of each: grey, (255 + 0 + 1) / 2.
  auto frame = GraphicsFrame();
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    for (int x = 0; x < machine::kScreenWidth; ++x)
      frame->pixels[static_cast<size_t>(y * machine::kScreenWidth + x)] = x & 1 ? 1 : 0;
  }
  TerminalScreen screen;
  screen.Resize({160, 70});
  const auto& cells = screen.Compose(*frame);
  const PictureFit fit = FitPicture({160, 70});
  ASSERT_EQ(fit.top, 5);
  for (int row = fit.top; row < fit.top + fit.rows; ++row) {
    for (int column = 0; column < 160; ++column) {
      const TerminalCell& cell = cells[static_cast<size_t>(row * 160 + column)];
      ASSERT_EQ(cell, (TerminalCell{U' ', 0, 0x808080})) << row << "," << column;
    }
  }
  EXPECT_EQ(cells[0], (TerminalCell{U' ', 0, 0}));  // the margin above is black
}

TEST(TerminalScreen, ATerminalClaimingBillionsOfCellsIsDrawnInItsUsefulPart) {
  // The most a terminal can claim: 65535 x 65535 cells, some 4 billion.
  TerminalScreen screen;
  screen.Resize({65535, 65535});
  EXPECT_EQ(screen.Size(), kLargestTerminal);
  auto frame = GraphicsFrame();
  for (size_t i = 0; i < frame->pixels.size(); ++i) frame->pixels[i] = static_cast<uint8_t>(i % 320 < 160);
  EXPECT_EQ(screen.Compose(*frame).size(),
            static_cast<size_t>(kLargestTerminal.columns) * static_cast<size_t>(kLargestTerminal.rows));
  // Every cursor address the frame's bytes hold lies inside that part.
  std::string out;
  screen.Encode(*frame, out);
  int farthest_row = 0;
  int farthest_column = 0;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
    int row = 0;
    int column = 0;
    char end = 0;
    if (std::sscanf(out.c_str() + at, "\x1b[%d;%d%c", &row, &column, &end) == 3 && end == 'H') {
      farthest_row = std::max(farthest_row, row);
      farthest_column = std::max(farthest_column, column);
    }
  }
  EXPECT_GT(farthest_row, 0) << "the frame was drawn";
  EXPECT_LE(farthest_row, kLargestTerminal.rows);
  EXPECT_LE(farthest_column, kLargestTerminal.columns);
}

TEST(TerminalScreen, TextCellsTakeTheirAttributesColoursAndCodePage437Characters) {
  machine::DisplayFrame frame;
  frame.mode = machine::VideoMode::Text;
  frame.show_owns_display = true;
  frame.palette = machine::DefaultVgaPalette();
  frame.text.Clear();
  for (const uint8_t byte : {uint8_t{0xC9}, uint8_t{'A'}, uint8_t{0x01}, uint8_t{0x00}}) frame.text.Write(byte);
  frame.text.cells[1 * 2 + 1] = 0x1E;  // yellow on blue
  frame.text.SetCursor(0, 3, 7);
  TerminalScreen screen;
  screen.Resize({80, 25});
  const auto& cells = screen.Compose(frame);
  EXPECT_EQ(cells[0], (TerminalCell{U'\u2554', 0xAAAAAA, 0}));
  EXPECT_EQ(cells[1], (TerminalCell{U'A', 0xFFFF55, 0x0000AA}));
  // 0x01 shows its dingbat when the system's code page table gives one, else a blank.
  const char32_t smiley = Cp437ToUnicode(0x01);
  EXPECT_EQ(cells[2].character, smiley == 0 || IsControlCharacter(smiley) ? U' ' : smiley);
  EXPECT_EQ(cells[3], (TerminalCell{U' ', 0, 0}));
}

TEST(TerminalScreen, AnUnchangedFrameCostsNothingAndAChangeOnlyItsCells) {
  auto frame = GraphicsFrame();
  TerminalScreen screen;
  screen.Resize({80, 24});
  std::string full;
  screen.Encode(*frame, full);
  std::string again;
  screen.Encode(*frame, again);
  EXPECT_EQ(again, "");

  // One screen pixel changes: one dot, so one cell, redrawn with its two colours.
  frame->pixels[0] = 1;  // dot (0, 0) covers pixels 0..4 x 0..3: now 1/20 white
  std::string change;
  screen.Encode(*frame, change);
  EXPECT_EQ(change, "\x1b[?2026h\x1b[1;9H\x1b[38;2;13;13;13m\u2580\x1b[?2026l");
}

TEST(TerminalScreen, TheCursorMovesWithoutRedrawingText) {
  machine::DisplayFrame frame;
  frame.mode = machine::VideoMode::Text;
  frame.palette = machine::DefaultVgaPalette();
  frame.text.Clear();
  TerminalScreen screen;
  screen.Resize({80, 25});
  std::string out;
  screen.Encode(frame, out);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  frame.text.SetCursor(0, 4, 0);
  out.clear();
  screen.Encode(frame, out);
  EXPECT_EQ(out, "\x1b[?2026h\x1b[5;1H\x1b[?2026l");
}

// What a real terminal shows after `bytes`.
testing::TerminalScreenState ShownAfter(const std::string& bytes, int columns, int rows) {
  testing::TempDir dir;
  testing::WriteFile(dir / "bytes", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The title is set after the bytes, so once it shows, tmux has taken them all.
  const std::string script =
      "stty -onlcr; cat '" + (dir / "bytes").string() + "'; printf '\\033]2;drawn\\033\\\\'; exec sleep 600\n";
  testing::WriteFile(dir / "run.sh", std::vector<uint8_t>(script.begin(), script.end()));
  testing::TmuxSession tmux(columns, rows, dir / "run.sh");
  EXPECT_TRUE(testing::WaitUntil([&] { return tmux.Format("#{pane_title}") == "drawn"; }));
  return tmux.Capture();
}

TEST(TerminalScreen, DrawingTheChangesGivesTheSameScreenAsDrawingAnew) {
  // Frame A, then B drawn as changes, must look exactly as B drawn whole.
  auto a = testing::QuadrantFrame();
  auto b = testing::QuadrantFrame();
  for (int i = 0; i < 9000; ++i) {
    b->pixels[static_cast<size_t>((i * 7919) % machine::kScreenBytes)] = static_cast<uint8_t>(i % 5);
  }
  b->palette[3] = 20;
  machine::DisplayFrame text;
  text.mode = machine::VideoMode::Text;
  text.palette = machine::DefaultVgaPalette();
  text.text.Clear();
  for (const char c : std::string("Text \xC4\xC4 over a picture")) text.text.Write(static_cast<uint8_t>(c));

  const TerminalSize size{70, 20};
  TerminalScreen incremental;
  incremental.Resize(size);
  std::string steps;
  incremental.Encode(*a, steps);
  incremental.Encode(text, steps);
  incremental.Encode(*b, steps);
  TerminalScreen whole;
  whole.Resize(size);
  std::string direct;
  whole.Encode(*b, direct);
  ASSERT_LT(direct.size(), steps.size());

  const testing::TerminalScreenState s1 = ShownAfter(steps, size.columns, size.rows);
  const testing::TerminalScreenState s2 = ShownAfter(direct, size.columns, size.rows);
  ASSERT_EQ(s1.cells.size(), static_cast<size_t>(size.columns * size.rows));
  ASSERT_EQ(s2.cells.size(), s1.cells.size());
  for (size_t i = 0; i < s1.cells.size(); ++i) {
    ASSERT_EQ(s1.cells[i].text, s2.cells[i].text) << "cell " << i;
    ASSERT_EQ(s1.cells[i].bg, s2.cells[i].bg) << "cell " << i;
    if (s1.cells[i].text != " ") {
      ASSERT_EQ(s1.cells[i].fg, s2.cells[i].fg) << "cell " << i;
    }
  }
  EXPECT_FALSE(s1.cursor_visible);
}

TEST(TerminalColours, ComeFromTheTerminalsEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    TerminalColours colours;
  };
  const Case cases[] = {
      {"truecolor", "xterm-256color", TerminalColours::TrueColour},
      {"24bit", "xterm", TerminalColours::TrueColour},
      {nullptr, "xterm-direct", TerminalColours::TrueColour},
      {nullptr, "xterm-256color", TerminalColours::Palette256},
      {"", "tmux-256color", TerminalColours::Palette256},
      {"yes", "screen.xterm-256color", TerminalColours::Palette256},
      {nullptr, "xterm", TerminalColours::Basic16},
      {nullptr, "linux", TerminalColours::Basic16},
      {nullptr, nullptr, TerminalColours::Basic16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColoursFromEnvironment(c.colorterm, c.term), c.colours)
        << (c.colorterm != nullptr ? c.colorterm : "-") << " " << (c.term != nullptr ? c.term : "-");
  }
  TerminalColours forced{};
  EXPECT_TRUE(ParseTerminalColours("256", forced));
  EXPECT_EQ(forced, TerminalColours::Palette256);
  EXPECT_FALSE(ParseTerminalColours("88", forced));
}

TEST(TerminalColours, EachColourBecomesTheNearestTheTerminalHas) {
  struct Case {
    TerminalColours colours;
    uint32_t rgb;
    uint32_t code;
  };
  const Case cases[] = {
      {TerminalColours::TrueColour, 0x123456, 0x123456},
      {TerminalColours::Palette256, 0xFF0000, 196},  // the cube's pure red
      {TerminalColours::Palette256, 0x000000, 16},   // the cube's black
      {TerminalColours::Palette256, 0x5F87AF, 67},   // exactly a cube colour: 16 + 36 + 12 + 3
      {TerminalColours::Palette256, 0x808080, 244},  // grey 128 is on the ramp: 8 + 10 x 12
      {TerminalColours::Palette256, 0x767676, 243},  // 118 is nearer the ramp's 118 than the cube's 95 or 135
      {TerminalColours::Palette256, 0xFAFAFA, 231},  // near white: the cube's 255 beats the ramp's 238
      {TerminalColours::Basic16, 0xAA0000, 1},
      {TerminalColours::Basic16, 0x0000AA, 4},
      {TerminalColours::Basic16, 0xFFFFFF, 15},
      {TerminalColours::Basic16, 0x505050, 8},
      {TerminalColours::Basic16, 0x101010, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalColourCode(c.colours, c.rgb), c.code) << std::hex << c.rgb;
  }
}

TEST(TerminalColours, ATerminalIsSentItsOwnKindOfColourOnly) {
  auto frame = GraphicsFrame();
  for (size_t i = 0; i < 768; ++i) frame->palette[i] = static_cast<uint8_t>(i * 7 % 64);
  for (size_t i = 0; i < frame->pixels.size(); ++i) frame->pixels[i] = static_cast<uint8_t>(i * 13 % 256);
  struct Case {
    TerminalColours colours;
    const char* sent;  // the background's form
    std::vector<const char*> never;
  };
  const Case cases[] = {
      {TerminalColours::TrueColour, "48;2;", {"38;5;", "48;5;"}},
      {TerminalColours::Palette256, "48;5;", {"38;2;", "48;2;"}},
      {TerminalColours::Basic16, "\x1b[4", {"38;2;", "48;2;", "38;5;", "48;5;"}},
  };
  for (const Case& c : cases) {
    TerminalScreen screen(c.colours);
    screen.Resize({120, 40});
    std::string out;
    screen.Encode(*frame, out);
    EXPECT_NE(out.find(c.sent), std::string::npos);
    for (const char* never : c.never) EXPECT_EQ(out.find(never), std::string::npos) << never;
  }
}

}  // namespace
}  // namespace tusk::platform
