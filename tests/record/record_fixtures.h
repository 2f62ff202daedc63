#pragma once
// What the recording tests share: the built program and its default data, a run of
// the program, ffprobe's and ffmpeg's view of a file, and the show as a display sees
// it, run in this process for comparison.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machine/display.h"
#include "platform/os/posix_files.h"
#include "platform/text/screen_image.h"
#include "show/show.h"
#include "show/unseen_show.h"
#include "support/test_support.h"

namespace tusk::testing {

// Runs `tusk --data BUILD ARGS` in `dir` with standard output and error captured.
RunResult RunTusk(const TempDir& dir, const std::string& args, const std::string& env = "");

// Runs a shell command and gives its standard output (bytes) and status.
std::vector<uint8_t> Capture(const std::string& command, int& status);

// ffprobe's fields of one stream ("codec_type", "r_frame_rate", "nb_read_frames",
// "duration", ...), frames counted by decoding.
std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, const std::string& which);
double ProbeFormatDuration(const std::filesystem::path& file);

// Every video frame of a file, as stored, as 0xAARRGGBB pixels (ffmpeg converts), one
// vector a frame.
std::vector<std::vector<uint32_t>> DecodeFrames(const std::filesystem::path& file, int width, int height);

// The video frames of a file as stored, each with the retrace it begins at, counted
// from the first frame (timestamps rounded to the nearest retrace: Matroska keeps
// whole milliseconds). A frame is shown until the next one begins.
struct TimedFrames {
  std::vector<std::vector<uint32_t>> pictures;
  std::vector<uint64_t> retraces;  // ascending
  // The picture shown at `retrace`: the last frame begun by then.
  const std::vector<uint32_t>& At(uint64_t retrace) const;
};
TimedFrames DecodeTimedFrames(const std::filesystem::path& file, int width, int height);
// The retrace each video frame begins at, as above.
std::vector<uint64_t> FrameRetraces(const std::filesystem::path& file);
// ffmpeg's MD5 of each video frame it decodes, given `options` ("-fps_mode passthrough"
// for the frames as stored).
std::vector<std::string> FrameHashes(const std::filesystem::path& file, const std::string& options);

// The peak signal-to-noise ratio of `b` against `a` over their red, green and blue
// bytes, in decibels (infinite when they are the same).
double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
// The file's sound as 48 kHz interleaved stereo s16.
std::vector<int16_t> DecodeAudio(const std::filesystem::path& file);

// An RGB or RGBA PNG as 0xAARRGGBB; width 0 when it cannot be read.
platform::ScreenImage ReadPng(const std::filesystem::path& file);

// The show with the default data, run in this process in virtual time: the frames of
// retraces [from, to) as the display got them, and the sound of the timeline over the
// same span, pulled as a recorder pulls it.
struct ReferenceRun {
  std::vector<machine::DisplayFrame> frames;  // frames[i] is retrace from + i
  std::vector<int16_t> audio;
  uint64_t last_retrace = 0;  // the show's last retrace
};
// The default data the build made, for runs in this process; their console text and
// notes go nowhere.
struct DefaultData {
  DefaultData();
  app::UnseenRun Unseen() { return {files, settings.volume_path}; }
  platform::PosixFiles files;
  app::ShowSettings settings;
  std::vector<uint8_t> soundtrack;
  machine::NullSink nowhere;
  machine::Diagnostics notes{nowhere};
};
// The last retrace of the show over the default data.
uint64_t DefaultShowLast();
ReferenceRun RunReference(uint64_t from, uint64_t to, bool with_audio = true);

}  // namespace tusk::testing
