// --sheet FILE: a frame from halfway through every scene, labelled, in one picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "app/contact_sheet.h"
#include "platform/record/frame_writer.h"
#include "platform/text/text_font.h"
#include "support/test_support.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;

// The width and height a PNG file's header gives.
std::pair<uint32_t, uint32_t> PngSize(const std::vector<uint8_t>& png) {
  if (png.size() < 24) return {0, 0};
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
  };
  return {word(16), word(20)};
}

TEST(ContactSheet, EachSceneIsLookedAtInSevenMomentsEvenlyAcrossIt) {
  app::ShowTimeline timeline;
  timeline.scenes_played = 3;
  timeline.scene_starts[0] = 0;
  timeline.scene_starts[1] = 800;
  timeline.scene_starts[2] = 801;
  timeline.last = 1599;
  const std::vector<app::SheetScene> plan = app::PlanSheet(timeline);
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].moments, (std::vector<uint64_t>{100, 200, 300, 400, 500, 600, 700}));
  EXPECT_EQ(plan[1].moments, (std::vector<uint64_t>{800}));  // a scene one retrace long
  EXPECT_EQ(plan[2].moments, (std::vector<uint64_t>{900, 1000, 1100, 1200, 1300, 1400, 1500}));
  EXPECT_EQ(plan[0].name, "1 panorama");
  EXPECT_EQ(plan[2].name, "3 rocket");
  EXPECT_EQ(app::MomentText(350), "0:04.994");
  EXPECT_EQ(app::MomentText(70 * 75), "1:14.908");
  timeline.scenes_played = 0;
  EXPECT_TRUE(app::PlanSheet(timeline).empty());
}

// A graphics frame whose rows are split evenly between `colours` (6-bit RGB each).
std::unique_ptr<machine::DisplayFrame> Bands(uint64_t retrace, const std::vector<std::array<uint8_t, 3>>& colours) {
  auto frame = std::make_unique<machine::DisplayFrame>();
  frame->retrace = retrace;
  frame->mode = machine::VideoMode::Graphics;
  for (size_t i = 0; i < colours.size(); ++i) {
    std::copy(colours[i].begin(), colours[i].end(), frame->palette.begin() + static_cast<std::ptrdiff_t>(i * 3));
  }
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    const auto index = static_cast<uint8_t>(static_cast<size_t>(y) * colours.size() / machine::kScreenHeight);
    std::fill_n(frame->pixels.begin() + y * machine::kScreenWidth, machine::kScreenWidth, index);
  }
  return frame;
}

TEST(ContactSheet, TheFullestFrameIsTheOneWithTheMostColoursThenTheMostLit) {
  const std::array<uint8_t, 3> black{0, 0, 0};
  const std::array<uint8_t, 3> white{63, 63, 63};
  const std::array<uint8_t, 3> red{40, 0, 0};
  const std::array<uint8_t, 3> blue{0, 0, 40};
  const uint64_t dark = app::Fullness(*Bands(0, {black}));
  const uint64_t flash = app::Fullness(*Bands(0, {white}));
  const uint64_t half_shown = app::Fullness(*Bands(0, {black, red, blue, black}));
  const uint64_t shown = app::Fullness(*Bands(0, {red, blue, red, blue}));
  const uint64_t more_colours = app::Fullness(*Bands(0, {black, red, blue, white}));
  EXPECT_LT(dark, flash);
  EXPECT_LT(flash, half_shown);
  EXPECT_LT(half_shown, shown);  // the same two colours (black is none), lit all over
  EXPECT_LT(shown, more_colours);
  // Same colours, more lit.
  EXPECT_LT(app::Fullness(*Bands(0, {black, black, black, red, blue})), app::Fullness(*Bands(0, {black, red, blue})));
  // A text screen: the more characters, the fuller.
  machine::DisplayFrame text;
  text.mode = machine::VideoMode::Text;
  text.text.Clear();
  const uint64_t blank = app::Fullness(text);
  for (const char c : std::string("PENTIUM")) text.text.Write(static_cast<uint8_t>(c));
  EXPECT_EQ(app::Fullness(text), blank + 7);
}

TEST(ContactSheet, EachSlotShowsItsScenesFullestMomentWithItsLabelUnderIt) {
  const int w = 160;
  const int h = 100;
  app::ContactSheet sheet(
      {{{10, 20}, "1 first"}, {{30}, "2 second"}, {{40}, "3"}, {{40}, "4"}, {{40}, "5"}, {{60, 70}, "6 last"}}, w, h);
  // Five to a row, 8 pixels around and between, a 24-pixel label under each frame.
  EXPECT_EQ(sheet.Image().width, 5 * w + 6 * 8);
  EXPECT_EQ(sheet.Image().height, 2 * (h + 24) + 3 * 8);
  EXPECT_EQ(sheet.LastNeeded(), 70u);
  const auto pixel = [&](int x, int y) {
    return sheet.Image()
        .pixels[static_cast<size_t>(y) * static_cast<size_t>(sheet.Image().width) + static_cast<size_t>(x)];
  };
  const uint32_t background = pixel(0, 0);
  const std::array<uint8_t, 3> red{63, 0, 0};
  const std::array<uint8_t, 3> green{0, 63, 0};
  const std::array<uint8_t, 3> blue{0, 0, 63};
  platform::FrameWriter writer(w, h);
  const uint32_t red_shown = writer.Compose(*Bands(0, {red})).pixels[0];
  const uint32_t green_shown = writer.Compose(*Bands(0, {green})).pixels[0];

  sheet.Take(*Bands(9, {red}));  // before every moment
  EXPECT_EQ(pixel(8 + w / 2, 8 + h / 2), background);
  sheet.Take(*Bands(12, {red}));  // the first at or after 10
  EXPECT_EQ(pixel(8, 8), red_shown);
  EXPECT_EQ(sheet.Label(0), "1 first " + app::MomentText(12));
  // At 20, fuller: it takes the slot; at 30 (scene 2's), only scene 2's.
  sheet.Take(*Bands(25, {green, blue}));
  EXPECT_EQ(pixel(8, 8), green_shown);
  EXPECT_EQ(sheet.Label(0), "1 first " + app::MomentText(25));
  EXPECT_EQ(pixel(8 + w + 8 + w / 2, 8 + h / 2), background);
  sheet.Take(*Bands(30, {red}));
  EXPECT_EQ(pixel(8 + w + 8 + w / 2, 8 + h / 2), red_shown);
  EXPECT_EQ(pixel(8, 8), green_shown) << "scene 1 has no moment left";
  EXPECT_FALSE(sheet.Complete());
  EXPECT_EQ(sheet.Missing(), 40u);
  // Scene 6, on the second row: the earlier of two as full stays.
  sheet.Take(*Bands(60, {red}));
  sheet.Take(*Bands(70, {green}));
  EXPECT_TRUE(sheet.Complete());
  EXPECT_EQ(pixel(8 + w / 2, 8 + h + 24 + 8 + h / 2), red_shown);
  EXPECT_EQ(sheet.Label(5), "6 last " + app::MomentText(60));
  // The labels under the frames, in ink that is neither background nor picture.
  if (platform::Cp437Font().source.empty()) GTEST_SKIP() << "no font to draw labels with";
  int inked = 0;
  for (int y = 8 + h; y < 8 + h + 24; ++y) {
    for (int x = 8; x < 8 + 7 * 8; ++x) inked += pixel(x, y) != background;
  }
  EXPECT_GT(inked, 20);
}

TEST(SheetOption, TheSheetOfAFolderHoldsEveryScenesFrameAtTheSizeAsked) {
  TempDir dir;
  ASSERT_EQ(RunCommandIn(dir, "'" + (fs::path(BuildDir()) / "tusk-vol").string() + "' extract '" +
                                  (fs::path(BuildDir()) / "tusk.vol").string() + "' art")
                .status,
            0);
  struct Case {
    const char* size;
    uint32_t width;
    uint32_t height;
  };
  for (const Case& c : {Case{"", 5 * 320 + 48, 2 * 224 + 24}, Case{"--size 160x100", 5 * 160 + 48, 2 * 124 + 24}}) {
    SCOPED_TRACE(c.size);
    const RunResult r = RunCommandIn(dir, "'" + TuskBinary() + "' --data art --sheet sheet.png --force " + c.size);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PngSize(ReadFile(dir / "sheet.png")), std::make_pair(c.width, c.height));
  }
  // An output like the others: never onto what the show reads, nor over a file unasked.
  RunResult r = RunCommandIn(dir, "'" + TuskBinary() + "' --data art --sheet art/volume.txt --force");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tusk: the sheet 'art/volume.txt' would replace a file of the data folder 'art/volume.txt'; what the "
            "show reads is never replaced\n");
  const std::vector<uint8_t> before = ReadFile(dir / "sheet.png");
  r = RunCommandIn(dir, "'" + TuskBinary() + "' --data art --sheet sheet.png");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("sheet.png"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "sheet.png"), before);
  // Made once, without a display: neither watched nor shown.
  const std::pair<const char*, const char*> refused[] = {
      {"--display=window", "tusk: --record, --frames, --screenshot and --sheet run without a display"},
      {"--watch", "tusk: --watch is for watching; recordings and pictures are made once\n"},
  };
  for (const auto& [with, says] : refused) {
    r = RunCommandIn(dir, "'" + TuskBinary() + "' --data art --sheet other.png " + with);
    EXPECT_EQ(r.status, 2) << with;
    EXPECT_EQ(r.err.rfind(says, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir / "other.png"));
  }
}

}  // namespace
}  // namespace tusk::testing
