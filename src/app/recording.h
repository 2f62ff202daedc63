#pragma once
// What the show can be turned into without being watched: a video file with the
// soundtrack, the picture of every retrace as PNG files, and single screenshots. The
// show runs in virtual time, faster than real time and the same every run, and each
// retrace's picture is exactly what the display shows at that retrace.
//
// Frame n of a recording is retrace from + n; retrace 0 is the display as it stands
// when the program starts (the blank text screen). The sound runs beside it on the
// same timeline, sample for sample, from the start of retrace `from` to the start of
// the retrace after the last frame.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/show.h"

namespace tusk::app {

inline constexpr int kExitOutputFailure = 4;
inline constexpr int kExitStopped = 130;

struct Screenshot {
  uint64_t retrace = 0;
  std::string path;
  double seconds = 0;  // as asked, for messages
};

struct OutputRequest {
  std::string video_path;     // a recording, when not empty
  bool lossless = false;      // exact pictures and sound (.mkv)
  int width = 0;              // 0 x 0: video at 1600 x 1200, pictures at their own size
  int height = 0;
  bool overwrite = false;     // replace existing files
  std::string frames_dir;     // the picture of every retrace kept, when not empty
  std::vector<Screenshot> screenshots;
  uint64_t from_retrace = 0;            // the first retrace kept (video and frames)
  uint64_t to_retrace = UINT64_MAX;     // the first retrace no longer kept
  int report_fd = 2;                    // progress and complaints
};

// The outputs the command line asks for, times turned into retraces.
OutputRequest MakeOutputRequest(const Options& options);

// Runs the show and writes what was asked; returns the exit status (the show's own,
// kExitOutputFailure when an output cannot be made, kExitStopped after Ctrl+C).
// Nothing half-made is left behind.
int RunOutputs(ShowSettings settings, const OutputRequest& request);

// The number of the last retrace the show presents, run unseen in virtual time.
uint64_t MeasureShow(ShowSettings settings);

// When each scene begins and where the show ends, run unseen in virtual time. The
// show's console text goes nowhere; notes go where the settings send them.
struct ShowTimeline {
  std::array<uint64_t, kSceneNames.size()> scene_starts{};  // the retrace each scene begins at
  size_t scenes_played = 0;  // fewer than all when the show cannot play (no player, no volume)
  uint64_t last = 0;         // the last retrace presented
  int status = 0;            // the show's exit status
};
ShowTimeline MeasureTimeline(ShowSettings settings);
// The timeline as text: one line per scene, "m:ss.mmm  name", then the end. Each time
// is rounded up to the millisecond, so that --start with it shows that scene.
std::string TimelineText(const ShowTimeline& timeline);

// The start of retrace `retrace` in whole milliseconds, rounded up.
uint64_t RetraceMillisecondsUp(uint64_t retrace);

// The retrace shown at `microseconds` into the show: floor(t * 25175000 / 359200).
uint64_t RetraceAtMicroseconds(uint64_t microseconds);
// The start of retrace `retrace` in seconds.
double RetraceSeconds(uint64_t retrace);

}  // namespace tusk::app
