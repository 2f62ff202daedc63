// --sheet FILE: a frame from halfway through every scene, labelled, in one picture.
#include <gtest/gtest.h>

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

TEST(ContactSheet, EachSceneIsPicturedHalfwayThroughAndLabelledWithItsNameAndTime) {
  app::ShowTimeline timeline;
  timeline.scenes_played = 3;
  timeline.scene_starts[0] = 0;
  timeline.scene_starts[1] = 700;
  timeline.scene_starts[2] = 701;
  timeline.last = 1400;
  const std::vector<app::SheetFrame> plan = app::PlanSheet(timeline);
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].retrace, 350u);
  EXPECT_EQ(plan[1].retrace, 700u);  // a scene one retrace long
  EXPECT_EQ(plan[2].retrace, 701u + 350u);
  EXPECT_EQ(plan[0].label, "1 panorama 0:04.994");
  EXPECT_EQ(plan[2].label, "3 rocket 0:14.996");
  timeline.scenes_played = 0;
  EXPECT_TRUE(app::PlanSheet(timeline).empty());
}

TEST(ContactSheet, EachFrameLandsInItsSlotAtItsMomentWithItsLabelUnderIt) {
  const int w = 160;
  const int h = 100;
  app::ContactSheet sheet({{10, "1 first"}, {20, "2 second"}, {30, "3 third"}, {40, "4"}, {50, "5"}, {60, "6 last"}}, w,
                          h);
  // Five to a row, 8 pixels around and between, a 24-pixel label under each frame.
  EXPECT_EQ(sheet.Image().width, 5 * w + 6 * 8);
  EXPECT_EQ(sheet.Image().height, 2 * (h + 24) + 3 * 8);
  EXPECT_EQ(sheet.LastNeeded(), 60u);

  auto frame_of = [](uint64_t retrace, uint8_t red) {
    auto frame = std::make_unique<machine::DisplayFrame>();
    frame->retrace = retrace;
    frame->mode = machine::VideoMode::Graphics;
    frame->pixels.fill(1);
    frame->palette[3] = red;
    return frame;
  };
  const auto pixel = [&](int x, int y) {
    return sheet.Image()
        .pixels[static_cast<size_t>(y) * static_cast<size_t>(sheet.Image().width) + static_cast<size_t>(x)];
  };
  const uint32_t background = pixel(0, 0);
  // Retrace 9 is before every moment; 25 is the first at or after 10 and 20, not 30.
  sheet.Take(*frame_of(9, 10));
  EXPECT_EQ(pixel(8 + w / 2, 8 + h / 2), background);
  sheet.Take(*frame_of(25, 40));
  platform::FrameWriter writer(w, h);
  const uint32_t shown = writer.Compose(*frame_of(25, 40)).pixels[0];
  EXPECT_NE(shown, background);
  EXPECT_EQ(pixel(8, 8), shown);
  EXPECT_EQ(pixel(8 + w - 1, 8 + h - 1), shown);
  EXPECT_EQ(pixel(8 + w + 8 + w / 2, 8 + h / 2), shown);  // the second slot
  EXPECT_EQ(pixel(8 + 2 * (w + 8) + w / 2, 8 + h / 2), background);
  EXPECT_FALSE(sheet.Complete());
  EXPECT_EQ(sheet.Missing().label, "3 third");
  sheet.Take(*frame_of(60, 63));
  EXPECT_TRUE(sheet.Complete());
  // The sixth frame opens the second row.
  EXPECT_EQ(pixel(8 + w / 2, 8 + h + 24 + 8 + h / 2), writer.Compose(*frame_of(60, 63)).pixels[0]);
  // Its label is drawn under each frame, in ink that is neither background nor picture.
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
  r = RunCommandIn(dir, "'" + TuskBinary() + "' --data art --sheet other.png --display=window");
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(fs::exists(dir / "other.png"));
}

}  // namespace
}  // namespace tusk::testing
