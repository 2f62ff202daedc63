#pragma once
// Recording the show to a video file through FFmpeg's libraries: the picture of every
// retrace as the display shows it, scaled with sharp pixels to 4:3, and the soundtrack
// beside it, sample for sample.
//
// Timestamps count retraces at the VGA's exact rate (time base 1796/125875 s). Each
// picture is encoded once, as a frame from the retrace it appears at until the next
// frame (a variable frame rate: players show each frame until the next one's time);
// with `every_retrace` every retrace is a frame (a constant 70.086 a second).
//
// The container follows the file's extension:
//   .mp4   H.264 + AAC
//   .mkv   H.264 + AAC, or with `lossless` RGB H.264 at qp 0 + FLAC (every pixel and
//          sample exactly as shown and played)
//   .webm  VP9 + Opus (VP8 + Vorbis where those encoders are missing)
// The file is written under a temporary name beside the target and moved into place
// only when complete, so a failed or abandoned recording leaves nothing behind. An
// existing file is replaced only when `overwrite` is set. Encoding is bit-exact: the
// same frames and samples always give the same file, with the encoder's thread or
// without it. A failure on that thread comes back from the next call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/display.h"
#include "machine/frame_clock.h"
#include "platform/record/picture_scaler.h"

namespace tusk::platform {

// The retrace rate (the frame clock's) as FFmpeg takes it: frames a second, exactly.
inline constexpr int kRetraceRateNumerator = static_cast<int>(machine::kRetraceRateNumerator);
inline constexpr int kRetraceRateDenominator = static_cast<int>(machine::kRetraceRateDenominator);

// The first kLeadFrames retraces of a recording and its last kTailFrames are frames of
// their own even where the picture holds. At the start, so that readers that guess a
// frame rate from the first frames' timestamps (FFmpeg's, for an MP4) find the
// retrace rate; at the end, so that a held picture lasts to the end (see the source).
inline constexpr uint64_t kLeadFrames = 20;
inline constexpr uint64_t kTailFrames = 3;

inline constexpr int kDefaultRecordWidth = kSharpPictureWidth;
inline constexpr int kDefaultRecordHeight = kSharpPictureHeight;
// Sides must be even (4:2:0 video) and within this.
inline constexpr int kLargestRecordSide = 8192;
inline constexpr int kSmallestRecordSide = 16;

// H.264's settings (.mp4, .mkv). 1600 x 1200 at 70 frames a second is a lot of
// pixels, so the encoder's quickest analysis; but with CABAC and B-frames, which cost
// little here (flat colours, small changes between pictures); B-frames alone make the
// file a third smaller.
// Constant quality 18: hard pixel edges stay clean.
inline constexpr const char* kH264Preset = "ultrafast";
inline constexpr const char* kH264Tuning = "cabac=1:bframes=3:b-adapt=0";
inline constexpr const char* kH264Quality = "18";  // constant rate factor

struct RecorderSettings {
  std::string path;  // the finished file
  int width = kDefaultRecordWidth;
  int height = kDefaultRecordHeight;
  bool lossless = false;
  bool overwrite = false;
  // A frame for every retrace, at a constant rate, even where the picture holds.
  bool every_retrace = false;
  uint32_t sample_rate_hz = 48000;  // audio arrives as interleaved stereo, signed 16-bit
  // The pictures are encoded and the file written on a thread of the recorder's own,
  // beside the caller composing the next pictures and encoding the sound: the same
  // file either way, sooner on more than one core.
  bool encoder_thread = true;
};

// Empty when the settings can be recorded (known extension, a good size, lossless
// only where the container allows it), else the reason. Does not touch the disk.
std::string CheckRecorderSettings(const RecorderSettings& settings);

class VideoRecorder {
 public:
  // Sets up the encoders and starts the temporary file; nullptr with the reason in
  // `error` when that fails or the target exists and may not be replaced.
  static std::unique_ptr<VideoRecorder> Open(const RecorderSettings& settings, std::string& error);
  // Removes the temporary file unless Finish has moved it into place.
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // The picture of the next retrace (retrace n is shown from n retraces after the
  // start). A picture the same as the one before is not encoded again: that frame
  // lasts a retrace longer (unless every_retrace).
  bool AddFrame(const machine::DisplayFrame& frame);
  // The picture of the retrace before, once more.
  bool RepeatFrame();
  // The sound that follows what came before: `frames` stereo frames, interleaved.
  bool AddAudio(const int16_t* interleaved, size_t frames);
  // Flushes the encoders, completes the file and moves it into place.
  bool Finish();
  // Gives up: removes the temporary file. Nothing more can be added.
  void Abort();

  // Why the last call failed.
  const std::string& Error() const;
  uint64_t RetracesAdded() const;
  uint64_t PicturesEncoded() const;  // video frames, once the recording is finished
  uint64_t AudioFramesAdded() const;
  std::string Describe() const;  // e.g. "1600x1200 H.264 (libx264) + AAC (aac)"

 private:
  struct State;
  explicit VideoRecorder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tusk::platform
