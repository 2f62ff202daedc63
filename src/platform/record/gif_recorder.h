#pragma once
// A GIF clip of the show: the pixels exactly as the display showed them, every frame
// in the colours the show had (the show has at most 256 at a time, the text screen 16),
// none approximated or dithered, scaled by repeating whole pixels alone.
//
// GIF times frames in hundredths of a second, and players take delays under two
// hundredths as ten, so frames stand on a grid of fiftieths: a picture begins at the
// grid point nearest the retrace it appears at, one that lasts less than a step (a
// single retrace) may be left out when the next picture begins at the same point,
// and the clip lasts as long as the retraces recorded, to the hundredth. Each frame
// stores only the rectangle that changed, with a colour table of its own where the
// colours are not the first picture's. The clip loops.
//
// Like every output, it is written under a temporary name beside the target and moved
// into place only when complete; an existing file is replaced only with `overwrite`.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "machine/display.h"
#include "platform/os/output_file.h"
#include "platform/record/picture_scaler.h"
#include "platform/text/screen_image.h"

namespace tusk::platform {

// The size a clip is unless asked: the window's 4:3 picture, small enough to share.
inline constexpr int kDefaultClipWidth = 640;
inline constexpr int kDefaultClipHeight = 480;

// True when `path` names a GIF clip (.gif, any case).
bool IsGifClip(const std::string& path);

struct ClipSettings {
  std::string path;
  int width = kDefaultClipWidth;
  int height = kDefaultClipHeight;
  bool overwrite = false;
};

// Where a retrace falls on the clip's grid: the fiftieth of a second nearest the start
// of `retrace` (counted from the clip's first retrace).
uint64_t ClipGridPoint(uint64_t retrace);
// How long `retraces` retraces last, in whole hundredths of a second (the nearest).
uint64_t ClipHundredths(uint64_t retraces);

class GifRecorder {
 public:
  // Starts the temporary file; nullptr with the reason in `error` when that fails or
  // the target exists and may not be replaced.
  static std::unique_ptr<GifRecorder> Open(const ClipSettings& settings, std::string& error);
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // The picture of the next retrace (the first is retrace 0 of the clip).
  bool AddFrame(const machine::DisplayFrame& frame);
  // Completes the file and moves it into place.
  bool Finish();
  // Gives up: removes the temporary file.
  void Abort();

  const std::string& Error() const { return error_; }
  uint64_t RetracesAdded() const { return retraces_; }
  uint64_t FramesWritten() const { return frames_written_; }
  std::string Describe() const;  // "640x480 GIF"

 private:
  // A frame whose delay is not known yet: it begins at grid point `grid`.
  struct Pending {
    uint64_t grid = 0;
    std::vector<uint8_t> image;  // its image, as it goes in the file
  };

  explicit GifRecorder(const ClipSettings& settings) : settings_(settings) {}
  bool Fail(const std::string& why);
  void Compose(const machine::DisplayFrame& frame);
  bool Settle(uint64_t grid);
  bool WriteFrame(const Pending& frame, uint64_t end_hundredths);
  bool WriteDecided(uint64_t known_hundredths);
  bool Flush(bool all);  // the bytes gathered so far, or only once there are many

  ClipSettings settings_;
  TemporaryFile temp_;
  std::FILE* file_ = nullptr;
  bool finished_ = false;
  bool failed_ = false;
  std::string error_;

  PictureRect rect_;  // where the picture stands in the clip
  machine::DisplayFrame shown_;
  bool have_shown_ = false;
  ScreenImage native_;
  std::vector<uint32_t> latest_;  // the last retrace's picture at the clip's size
  std::vector<uint32_t> canvas_;  // what the frames so far leave on the screen
  bool started_ = false;          // the header is written
  std::vector<uint32_t> global_;  // the first picture's colours
  std::deque<Pending> pending_;
  std::vector<uint8_t> bytes_;  // written at the next Flush
  uint64_t retraces_ = 0;
  uint64_t frames_written_ = 0;
};

}  // namespace tusk::platform
