#pragma once
// What an unwatched run is asked to make, as the command line says it: a recording
// with the recorder's own settings, the pictures of a stretch of retraces, screenshots.
// The command line fills it once; the checks before the show and the run itself read
// that one request.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/audio_timeline.h"
#include "platform/record/video_recorder.h"

namespace tusk::app {

struct Screenshot {
  uint64_t retrace = 0;  // the first retrace at or after the time asked for
  std::string path;
  double seconds = 0;     // as asked, for messages
  std::string time_text;  // as typed, for messages
};

// The recorder's settings for the show: its sound at the rate the player makes it.
inline platform::RecorderSettings ShowRecorderSettings() {
  platform::RecorderSettings settings;
  settings.sample_rate_hz = machine::kSampleRateHz;
  return settings;
}

struct OutputRequest {
  // A recording when `video.path` is not empty: its file, size and codecs. Its
  // `overwrite` is --force, for every output alike (Overwrite()).
  platform::RecorderSettings video = ShowRecorderSettings();
  std::string frames_dir;  // the picture of every retrace kept, when not empty
  std::vector<Screenshot> screenshots;
  std::string sheet_path;            // a contact sheet of every scene, when not empty
  int picture_width = 0;             // pictures and frames; 0 x 0: screenshots at their own size,
  int picture_height = 0;            // frames at the graphics screen's
  uint64_t from_retrace = 0;         // the first retrace kept (video and frames)
  double from_seconds = 0;           // as asked, for messages
  std::string from_text = "0";       // as typed, for messages
  uint64_t to_retrace = UINT64_MAX;  // the first retrace no longer kept

  // Existing files are replaced (only regular files ever are).
  bool Overwrite() const { return video.overwrite; }
  bool Any() const { return !video.path.empty() || !frames_dir.empty() || !screenshots.empty() || !sheet_path.empty(); }
};

}  // namespace tusk::app
