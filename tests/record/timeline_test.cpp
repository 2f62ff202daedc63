// When each scene begins (tusk --scenes): the times agree with what the display shows,
// and each, given to --start, starts watching at that scene's first retrace.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "music/soundtrack_player.h"
#include "record_fixtures.h"
#include "show/show.h"
#include "show/unseen_show.h"

namespace tusk::testing {
namespace {

TEST(Timeline, SceneStartsAgreeWithWhatTheDisplayShows) {
  DefaultData data;
  const app::ShowTimeline timeline = app::MeasureTimeline(data.Unseen());
  ASSERT_EQ(timeline.status, app::ExitStatus::Complete);
  ASSERT_EQ(timeline.scenes_played, app::kSceneCount);
  EXPECT_GT(timeline.scene_starts[0], 0u) << "the panorama follows the wait for the player";
  for (size_t i = 1; i < app::kSceneCount; ++i) {
    EXPECT_GT(timeline.scene_starts[i], timeline.scene_starts[i - 1]) << app::kShowSequence[i].name;
  }
  EXPECT_GT(timeline.last, timeline.scene_starts.back());

  // The display's own account, in a run with the player that makes the sound: the
  // blank text screen, graphics from the panorama on, text for the firmware screen
  // alone. A mode set as a scene begins is seen at the next retrace.
  RecordingDisplay display(false);
  machine::FrameClock clock(machine::ClockMode::Virtual);
  music::SoundtrackPlayer player(clock, data.soundtrack, false);
  app::Show show({clock, display, &player, data.nowhere, data.notes, data.files}, data.settings);
  ASSERT_EQ(show.Run(), app::ExitStatus::Complete);
  ASSERT_FALSE(display.Summaries().empty());
  EXPECT_EQ(display.Summaries()[0].mode, machine::VideoMode::Text);
  std::vector<uint64_t> mode_changes;
  for (size_t i = 1; i < display.Summaries().size(); ++i) {
    if (display.Summaries()[i].mode != display.Summaries()[i - 1].mode)
      mode_changes.push_back(display.Summaries()[i].retrace);
  }
  const size_t firmware = 6;
  const size_t cycling = 7;
  ASSERT_EQ(std::string(app::kShowSequence[firmware].name), "firmware screen");
  EXPECT_EQ(mode_changes, (std::vector<uint64_t>{timeline.scene_starts[0] + 1, timeline.scene_starts[firmware] + 1,
                                                 timeline.scene_starts[cycling] + 1}));
  EXPECT_EQ(display.Summaries().back().retrace, timeline.last);
}

TEST(Timeline, ListedTimesStartWatchingAtTheSceneItself) {
  // Rounded up to the millisecond, never into the next retrace (one lasts ~14.3 ms).
  for (uint64_t retrace : {0ull, 1ull, 36ull, 69ull, 70ull, 1633ull, 4343ull, 12123ull, 1000000ull}) {
    const uint64_t ms = machine::RetraceMillisecondsUp(retrace);
    EXPECT_EQ(machine::RetraceAtMicroseconds(ms * 1000), retrace) << retrace;
    EXPECT_GE(static_cast<double>(ms) / 1000.0, machine::RetraceSeconds(retrace) - 1e-9) << retrace;
  }
  app::ShowTimeline timeline;
  timeline.scenes_played = 2;
  timeline.scene_starts[0] = 36;    // 0.51358... s
  timeline.scene_starts[1] = 4343;  // 61.96... s
  timeline.last = 12123;            // the end: 12124 retraces, 172.98... s
  EXPECT_EQ(app::TimelineText(timeline), "  0:00.514  panorama\n  1:01.967  duck\n  2:52.987  end\n");
}

TEST(Timeline, TuskListsTheScenes) {
  TempDir dir;
  const RunResult listed = RunTusk(dir, "--scenes");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  DefaultData data;
  const app::ShowTimeline timeline = app::MeasureTimeline(data.Unseen());
  EXPECT_EQ(listed.out, app::TimelineText(timeline));
  std::istringstream lines(listed.out);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    const std::string want = count < app::kSceneCount ? app::kShowSequence[count].name : "end";
    EXPECT_EQ(line.substr(line.find("  ", 3) + 2), want) << line;
    ++count;
  }
  EXPECT_EQ(count, app::kSceneCount + 1);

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
