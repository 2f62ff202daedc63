// When each scene begins (tusk --scenes): the times agree with what the display shows,
// and each, given to --start, starts watching at that scene's first retrace.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/recording.h"
#include "app/show.h"
#include "record_fixtures.h"

namespace tusk::testing {
namespace {

TEST(Timeline, SceneStartsAgreeWithWhatTheDisplayShows) {
  const app::ShowTimeline timeline = app::MeasureTimeline(DefaultShowSettings());
  ASSERT_EQ(timeline.status, app::kExitComplete);
  ASSERT_EQ(timeline.scenes_played, app::kSceneNames.size());
  EXPECT_GT(timeline.scene_starts[0], 0u) << "the panorama follows the wait for the player";
  for (size_t i = 1; i < app::kSceneNames.size(); ++i) {
    EXPECT_GT(timeline.scene_starts[i], timeline.scene_starts[i - 1]) << app::kSceneNames[i];
  }
  EXPECT_GT(timeline.last, timeline.scene_starts.back());
  EXPECT_EQ(timeline.last, app::MeasureShow(DefaultShowSettings()));

  // The display's own account: the blank text screen, graphics from the panorama on,
  // text for the firmware screen alone. A mode set as a scene begins is seen at the
  // next retrace.
  RecordingDisplay display(false);
  app::Show show(DefaultShowSettings(), display);
  ASSERT_EQ(show.Run(), app::kExitComplete);
  ASSERT_FALSE(display.Summaries().empty());
  EXPECT_EQ(display.Summaries()[0].mode, platform::VideoMode::Text);
  std::vector<uint64_t> mode_changes;
  for (size_t i = 1; i < display.Summaries().size(); ++i) {
    if (display.Summaries()[i].mode != display.Summaries()[i - 1].mode) mode_changes.push_back(display.Summaries()[i].retrace);
  }
  const size_t firmware = 6;
  const size_t cycling = 7;
  ASSERT_EQ(std::string(app::kSceneNames[firmware]), "firmware screen");
  EXPECT_EQ(mode_changes, (std::vector<uint64_t>{timeline.scene_starts[0] + 1, timeline.scene_starts[firmware] + 1,
                                                 timeline.scene_starts[cycling] + 1}));
  EXPECT_EQ(display.Summaries().back().retrace, timeline.last);
}

TEST(Timeline, ListedTimesStartWatchingAtTheSceneItself) {
  // Rounded up to the millisecond, never into the next retrace (one lasts ~14.3 ms).
  for (uint64_t retrace : {0ull, 1ull, 36ull, 69ull, 70ull, 1633ull, 4343ull, 12123ull, 1000000ull}) {
    const uint64_t ms = app::RetraceMillisecondsUp(retrace);
    EXPECT_EQ(app::RetraceAtMicroseconds(ms * 1000), retrace) << retrace;
    EXPECT_GE(static_cast<double>(ms) / 1000.0, app::RetraceSeconds(retrace) - 1e-9) << retrace;
  }
  app::ShowTimeline timeline;
  timeline.scenes_played = 2;
  timeline.scene_starts[0] = 36;     // 0.51358... s
  timeline.scene_starts[1] = 4343;   // 61.96... s
  timeline.last = 12123;             // the end: 12124 retraces, 172.98... s
  EXPECT_EQ(app::TimelineText(timeline), "  0:00.514  panorama\n  1:01.967  duck\n  2:52.987  end\n");
}

TEST(Timeline, TuskListsTheScenes) {
  TempDir dir;
  const RunResult listed = RunTusk(dir, "--scenes");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  const app::ShowTimeline timeline = app::MeasureTimeline(DefaultShowSettings());
  EXPECT_EQ(listed.out, app::TimelineText(timeline));
  std::istringstream lines(listed.out);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    const std::string want = count < app::kSceneNames.size() ? app::kSceneNames[count] : "end";
    EXPECT_EQ(line.substr(line.find("  ", 3) + 2), want) << line;
    ++count;
  }
  EXPECT_EQ(count, app::kSceneNames.size() + 1);

  struct Case {
    const char* args;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"--scenes --no-player", 0, "  0:00.015  end\n", "tusk: without a music player the show does not play\n"},
      {"--scenes --data /nonexistent", 1, "", "tusk: cannot open /nonexistent/tusk.vol: No such file or directory\n"},
      {"--scenes --record x.mp4", 2, "",
       "tusk: --scenes lists the scenes and exits; it goes with --data, --music, --mute and --no-player only\n"
       "Try 'tusk --help' for more information.\n"},
      {"--scenes --start 10", 2, "",
       "tusk: --scenes lists the scenes and exits; it goes with --data, --music, --mute and --no-player only\n"
       "Try 'tusk --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunTusk(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

}  // namespace
}  // namespace tusk::testing
