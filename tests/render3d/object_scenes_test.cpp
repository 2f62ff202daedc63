#include "render3d/object_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "fx/scene_buffers.h"
#include "machine/frame_clock.h"
#include "machine/memory_arena.h"
#include "machine/playback_player.h"
#include "machine/video_device.h"
#include "support/stage_rig.h"
#include "support/test_support.h"
#include "volume/data_volume.h"
#include "volume/rle.h"

namespace tusk::render3d {
namespace {

using Pixels = std::vector<uint8_t>;

constexpr uint8_t kEarlierScreen = 0xC3;

// What the panorama leaves behind: graphics mode, the back buffer, the sorter prepared,
// both picture slots with picture 2 in slot B, palette 5 in force, and a screen whose
// pixels no object frame contains.
class SceneRig : public testing::StageRig {
 public:
  explicit SceneRig(bool keep_frames = true)
      : testing::StageRig(testing::BuildTestVolume(), keep_frames ? testing::Keep::Frames : testing::Keep::Summaries) {
    UsePlayer(&player);
    renderer->sorter.Prepare(arena, kMaxFaces);
    buffers->picture_slot_a = arena.AllocHigh(volume::kPictureBytes);
    buffers->picture_slot_b = arena.AllocHigh(volume::kPictureBytes);
    decoded = volume::LoadRlePicture(volume, 2, fx::PictureSpan(buffers->picture_slot_b)).status ==
              volume::RleStatus::Complete;
    const std::vector<uint8_t> palette = testing::TestPalette(5);
    std::copy(palette.begin(), palette.end(), buffers->scene_palette.begin());
    video.UploadPalette(0, 256, palette.data());
    std::memset(video.FrameBuffer(), kEarlierScreen, machine::kScreenBytes);
    presented_before = display.Frames().size();
  }

  // The frames shown from the first flip of the scene on, each once, ending with the
  // frame the scene left on the screen (shown by one more retrace).
  std::vector<Pixels> SceneFrames() {
    video.WaitRetrace();
    std::vector<Pixels> frames;
    for (size_t i = presented_before; i < display.Frames().size(); ++i) {
      const auto& p = display.Frames()[i].pixels;
      if (std::all_of(p.begin(), p.end(), [](uint8_t v) { return v == kEarlierScreen; })) continue;
      frames.emplace_back(p.begin(), p.end());
    }
    return frames;
  }

  Pixels Background() const {
    const uint8_t* p = fx::PicturePixels(buffers->picture_slot_b);
    return {p, p + machine::kScreenBytes};
  }
  Pixels Screen() const { return {video.FrameBuffer(), video.FrameBuffer() + machine::kScreenBytes}; }
  Pixels Back() const { return {video.BackBuffer(), video.BackBuffer() + machine::kScreenBytes}; }

  // The tick count: one value of `script` per read (past its end, far enough on to end
  // any scene), or with `follow` another player's count.
  std::vector<uint32_t> script;
  machine::Player* follow = nullptr;
  testing::ScriptedPlayer player{clock, [this](size_t read, uint64_t) -> uint32_t {
                                   if (follow != nullptr) return follow->Ticks();
                                   if (read < script.size()) return script[read];
                                   return player.Reads().back() + 100000;
                                 }};
  bool decoded = false;
  size_t presented_before = 0;
};

using SceneFunction = void (*)(fx::Stage&, Renderer&);

struct SceneCase {
  const char* name;
  SceneFunction run;
  uint32_t ticks_to_last_frame;  // from the scene start to the first offset below the limit
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class BothScenes : public ::testing::TestWithParam<SceneCase> {};

TEST_P(BothScenes, TheFirstFrameAtTheStartClockShowsTheBackgroundAlone) {
  SceneRig rig;
  ASSERT_TRUE(rig.opened && rig.decoded);
  rig.script = {1000, 1000, 1000 + GetParam().ticks_to_last_frame};
  GetParam().run(rig.stage, *rig.renderer);
  EXPECT_EQ(rig.player.Reads().size(), 3u);
  const std::vector<Pixels> frames = rig.SceneFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0] == rig.Background()) << "the object is off the screen at offset 250";
}

TEST_P(BothScenes, TheLastFramePresentedIsTheFirstPastTheLimit) {
  SceneRig rig;
  const uint32_t last = GetParam().ticks_to_last_frame;
  // Offsets 250, 0, the limit itself (goes on), one below it (shown, then the end).
  rig.script = {0, 0, 250, last - 1, last};
  const uint8_t* high_before = rig.arena.High().base;
  GetParam().run(rig.stage, *rig.renderer);
  EXPECT_EQ(rig.player.Reads().size(), 5u);
  const std::vector<Pixels> frames = rig.SceneFrames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(frames[0] == rig.Background());
  EXPECT_FALSE(frames[1] == rig.Background()) << "at offset 0 the object is in the middle of the screen";
  EXPECT_TRUE(frames[3] == rig.Screen());
  EXPECT_TRUE(rig.Back() == rig.Screen());
  // Nothing allocated, the background untouched, the shading settings of both scenes.
  EXPECT_EQ(rig.arena.High().base, high_before);
  const std::vector<uint8_t> picture2 = testing::TestPicture(2);
  EXPECT_TRUE(rig.Background() == Pixels(picture2.begin() + 4, picture2.end()));
  EXPECT_EQ(rig.renderer->shade_settings.scale, 60);
  EXPECT_EQ(rig.renderer->shade_settings.base, 63);
}

INSTANTIATE_TEST_SUITE_P(ObjectScenes, BothScenes,
                         ::testing::Values(SceneCase{"Duck", DuckScene, 501}, SceneCase{"Rocket", RocketScene, 571}),
                         [](const ::testing::TestParamInfo<SceneCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(HorizontalOffset, IsTwoHundredFiftyLessTheTicksKeptInSixteenBits) {
  struct Case {
    uint32_t now;
    uint32_t start;
    int16_t offset;
  };
  const Case cases[] = {{1000, 1000, 250},  {1250, 1000, 0},      {1500, 1000, -250},
                        {1501, 1000, -251}, {1570, 1000, -320},   {1571, 1000, -321},
                        {65786, 0, 0},      {65536 + 251, 0, -1}, {5, 0xFFFFFFFFu, 244}};
  for (const Case& c : cases) EXPECT_EQ(HorizontalOffset(c.now, c.start), c.offset) << c.now << " - " << c.start;
}

TEST(DuckScene, KeepsThePaletteAndTheAnglesItFinds) {
  SceneRig rig;
  rig.renderer->angles = {0, 0, 0};
  rig.script = {0, 100, 200, 300, 400, 600};
  DuckScene(rig.stage, *rig.renderer);
  EXPECT_EQ(rig.renderer->angles, (RotationAngles{5, 10, 5}));
  const std::vector<uint8_t> palette5 = testing::TestPalette(5);
  EXPECT_TRUE(std::equal(palette5.begin(), palette5.end(), rig.video.Palette().begin()));
  EXPECT_TRUE(std::equal(palette5.begin(), palette5.end(), rig.buffers->scene_palette.begin()));
}

TEST(DuckScene, TwoFramesAtAnUnchangedClockDifferByOneRotationStep) {
  SceneRig a;
  a.script = {0, 250, 250, 501};
  DuckScene(a.stage, *a.renderer);
  const std::vector<Pixels> frames = a.SceneFrames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_FALSE(frames[0] == frames[1]);

  // A scene that starts one step further on draws as its first frame at offset 0 what
  // the first run drew as its second.
  SceneRig b;
  b.renderer->angles = {1, 2, 1};
  b.script = {0, 250, 501};
  DuckScene(b.stage, *b.renderer);
  const std::vector<Pixels> later = b.SceneFrames();
  ASSERT_EQ(later.size(), 2u);
  EXPECT_TRUE(later[0] == frames[1]);
}

TEST(RocketScene, UploadsEntryNineAndTurnsFromNinetyDegrees) {
  SceneRig rig;
  rig.renderer->angles = {12, 34, 56};  // whatever the duck left
  rig.script = {0, 100, 200, 600};
  RocketScene(rig.stage, *rig.renderer);
  EXPECT_EQ(rig.renderer->angles, (RotationAngles{0, 96, 0}));
  const std::vector<uint8_t> palette9 = testing::TestPalette(9);
  EXPECT_TRUE(std::equal(palette9.begin(), palette9.end(), rig.buffers->scene_palette.begin()));
  EXPECT_TRUE(std::equal(palette9.begin(), palette9.end(), rig.video.Palette().begin()));
  // The new palette shows first over the earlier screen, before any rocket frame.
  const auto& shown = rig.display.Frames();
  size_t first_new = shown.size();
  for (size_t i = rig.presented_before; i < shown.size(); ++i) {
    if (std::equal(palette9.begin(), palette9.end(), shown[i].palette.begin())) {
      first_new = i;
      break;
    }
  }
  ASSERT_LT(first_new, shown.size());
  EXPECT_TRUE(std::all_of(shown[first_new].pixels.begin(), shown[first_new].pixels.end(),
                          [](uint8_t v) { return v == kEarlierScreen; }));
}

TEST(RocketScene, WrapsItsAnglePastThreeSixty) {
  SceneRig rig;
  std::vector<uint32_t> script{0};
  for (int k = 0; k < 140; ++k) script.push_back(static_cast<uint32_t>(k));
  script.push_back(1000);
  rig.script = script;
  RocketScene(rig.stage, *rig.renderer);
  EXPECT_EQ(rig.renderer->angles, (RotationAngles{0, static_cast<int16_t>((90 + 2 * 141) % 360), 0}));
}

TEST(DrawObjectFrame, PaintsTheBackgroundThenTheFacesInSortedOrderShiftedByTheOffset) {
  SceneRig rig;
  Renderer& r = *rig.renderer;
  // Face 0: a flat triangle of colour 10; face 1: an overlapping one of colour 50;
  // face 2: a single pixel of colour 7 at (100, 150).
  const ScreenPoint points[] = {{20, 20}, {80, 20}, {20, 80}, {40, 40}, {100, 40}, {40, 100}, {100, 150}};
  const uint8_t shades[] = {10, 10, 10, 50, 50, 50, 7};
  for (size_t i = 0; i < 7; ++i) {
    r.screen_points[i] = points[i];
    r.vertex_shades[i] = shades[i];
  }
  const Face faces[] = {{0, 1, 2}, {3, 4, 5}, {6, 6, 6}};
  r.sorter.count = 3;
  r.sorter.records[0] = MakeSortRecord(5, 1);
  r.sorter.records[1] = MakeSortRecord(6, 0);
  r.sorter.records[2] = MakeSortRecord(7, 2);
  const uint64_t retrace_before = rig.video.Retrace();
  DrawObjectFrame(rig.stage, r, faces, 3, -5);
  EXPECT_EQ(rig.video.Retrace(), retrace_before + 1);
  const Pixels screen = rig.Screen();
  const Pixels background = rig.Background();
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y * 320 + x)]; };
  auto behind = [&](int x, int y) { return background[static_cast<size_t>(y * 320 + x)]; };
  EXPECT_EQ(at(95, 150), 7);
  EXPECT_EQ(at(100, 150), behind(100, 150));
  EXPECT_EQ(at(40, 45), 10);  // both faces cover it: face 0 was drawn last
  EXPECT_EQ(at(80, 45), 50);  // only face 1
  EXPECT_EQ(at(15, 20), 10);  // the shifted corner
  EXPECT_EQ(at(14, 20), behind(14, 20));
  EXPECT_EQ(at(200, 10), behind(200, 10));
}

TEST(ObjectScenes, WholeScenesInVirtualTimeEndAtTheFirstFramePastTheirLimits) {
  struct Case {
    SceneFunction run;
    int16_t limit;
    RotationAngles start;
    RotationAngles step;
  };
  const Case cases[] = {{DuckScene, -250, {0, 0, 0}, {1, 2, 1}}, {RocketScene, -320, {0, 90, 0}, {0, 2, 0}}};
  for (const Case& c : cases) {
    SceneRig rig(false);
    machine::PlaybackPlayer ticks(rig.clock, nullptr);
    ticks.Call(machine::kPlayerStart);
    rig.follow = &ticks;
    rig.renderer->angles = {0, 0, 0};
    c.run(rig.stage, *rig.renderer);
    const std::vector<uint32_t>& reads = rig.player.Reads();
    ASSERT_GE(reads.size(), 3u);
    const size_t frames = reads.size() - 1;
    const uint32_t start = reads[0];
    EXPECT_LT(HorizontalOffset(reads.back(), start), c.limit);
    EXPECT_GE(HorizontalOffset(reads[reads.size() - 2], start), c.limit);
    // One frame per retrace at 70 Hz against 50 ticks a second.
    EXPECT_GT(frames, 600u);
    const auto expected_angle = [&](int16_t a, int16_t d) {
      return static_cast<int16_t>((a + d * static_cast<int64_t>(frames)) % 360);
    };
    EXPECT_EQ(rig.renderer->angles,
              (RotationAngles{expected_angle(c.start.x, c.step.x), expected_angle(c.start.y, c.step.y),
                              expected_angle(c.start.z, c.step.z)}));
  }
}

}  // namespace
}  // namespace tusk::render3d
