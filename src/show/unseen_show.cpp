/*
 * Runs the show on ports that UnseenShow owns: a virtual clock, a player that counts the music
 * clock, a console sink that drops text, and quiet diagnostics unless notes are given.
 * MeasureTimeline records scene starts through the scene callback. The other functions turn
 * retraces into times.
 */
#include "show/unseen_show.h"

#include <cstdio>

namespace tusk::app {

UnseenShow::UnseenShow(const UnseenRun& run, machine::Display& display, std::function<void(size_t)> scene_started) {
  ShowSettings settings;
  settings.volume_path = run.volume_path;
  settings.scene_started = std::move(scene_started);
  // With player_resident false no player is passed, so Run prints the absent message and no scene
  // begins.
  const ShowPorts ports{
      clock_,   display, run.player_resident ? &player_ : nullptr, nowhere_, run.notes != nullptr ? *run.notes : quiet_,
      run.files};
  show_ = std::make_unique<Show>(ports, std::move(settings));
}

ShowTimeline MeasureTimeline(const UnseenRun& run) {
  ShowTimeline timeline;
  machine::NullDisplay nothing;
  Show* show = nullptr;
  UnseenShow unseen(run, nothing, [&](size_t scene) {
    // scenes_played is the index plus one, so a show that stops between scenes counts only the
    // scenes begun.
    timeline.scene_starts[scene] = show->Clock().Retrace();
    timeline.scenes_played = scene + 1;
  });
  show = &unseen.Get();
  timeline.status = show->Run();
  timeline.last = show->Clock().Retrace();
  return timeline;
}

std::string PastTheEnd(const ShowTimeline& timeline, uint64_t retrace, const std::string& what) {
  // A retrace at or below last lies within the show; the reported end is last + 1, the first
  // retrace not presented.
  if (timeline.status != ExitStatus::Complete || retrace <= timeline.last) return "";
  char end[48];
  std::snprintf(end, sizeof end, "%.3f s", machine::RetraceSeconds(timeline.last + 1));
  return what + " is at or past the end of the show (" + end + ")";
}

std::string StartPastTheEnd(const UnseenRun& run, uint64_t start_retrace) {
  char start[48];
  std::snprintf(start, sizeof start, "start %.3f s", machine::RetraceSeconds(start_retrace));
  return PastTheEnd(MeasureTimeline(run), start_retrace, start);
}

std::string TimelineText(const ShowTimeline& timeline) {
  std::string text;
  auto line = [&](uint64_t retrace, const char* what) {
    // For example, 83456 ms gives 83456 / 60000 = 1 minute, 83456 / 1000 % 60 = 23 seconds and 456
    // ms: "  1:23.456".
    const uint64_t ms = machine::RetraceMillisecondsUp(retrace);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%3llu:%02llu.%03llu  %s\n", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000), what);
    text += buffer;
  };
  for (size_t scene = 0; scene < timeline.scenes_played; ++scene) {
    line(timeline.scene_starts[scene], kShowSequence[scene].name);
  }
  line(timeline.last + 1, "end");
  return text;
}

}  // namespace tusk::app
