#pragma once
// Pictures of single retraces as PNG files: the picture the display shows, at its own
// size (graphics 320 x 200, the text screen 720 x 400) or scaled to a chosen size with
// sharp pixels, as a recording would show it. Both pictures are meant to be seen at
// 4:3: a size of the screen's own proportions (16:10, as 320 x 200 and 720 x 400)
// holds either picture whole, its pixels as tall as the screen's; any other size
// holds it at 4:3, centred between black bars.

#include <cstdint>
#include <string>

#include "machine/display.h"
#include "platform/record/picture_scaler.h"
#include "platform/text/screen_image.h"

namespace tusk::platform {

class FrameWriter {
 public:
  // 0 x 0: each picture at its own size.
  FrameWriter(int width = 0, int height = 0) : width_(width), height_(height) {}

  // Writes the picture of `frame` to `path`, through a temporary file beside it, so
  // the file is either complete or absent. An existing file is replaced only when
  // `overwrite` is set, and only a regular file ever is. False with the reason in
  // `error`.
  bool Write(const machine::DisplayFrame& frame, const std::string& path, bool overwrite, std::string& error);

  // The picture as it would be written (scaled when a size was chosen).
  const ScreenImage& Compose(const machine::DisplayFrame& frame);

  // The name of the picture of retrace `retrace` in a directory of frames: "000123.png".
  static std::string FrameFileName(uint64_t retrace);
  // The retrace whose picture FrameFileName names `name`; false when it names none.
  static bool FrameRetrace(const std::string& name, uint64_t& retrace);
  // Makes the directory of frames `dir` (`made` says whether it was made now); without
  // permission to replace, one that holds frames already is refused before anything is
  // done, and with it, one where a frame's name is taken by anything but a regular file.
  // False with the reason in `error`; a directory made now is taken away again then.
  static bool PrepareFramesDir(const std::string& dir, bool overwrite, bool& made, std::string& error);

 private:
  static bool CheckFramesDir(const std::string& dir, bool overwrite, std::string& error);

  int width_;
  int height_;
  ScreenImage native_;
  ScreenImage scaled_;
  PictureScaler scaler_;
};

}  // namespace tusk::platform
