/*
 * Renders a display frame to a PNG at its native size, or scaled into a 4:3 rectangle inside a
 * fixed-size image. The file is published by writing a temporary file beside the target and moving
 * it into place. On any failure after the temporary file exists, it is removed.
 */
#include "platform/frame_writer.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "platform/output_file.h"
#include "platform/png_file.h"

namespace tusk::platform {

std::string FrameWriter::FrameFileName(uint64_t retrace) {
  char name[40];
  // The retrace index is padded with zeros to six digits: retrace 42 gives "000042.png", and
  // larger indices simply grow wider.
  std::snprintf(name, sizeof name, "%06" PRIu64 ".png", retrace);
  return name;
}

const ScreenImage& FrameWriter::Compose(const DisplayFrame& frame) {
  RenderScreenImage(frame, native_);
  // A width or height of zero or less means no scaling: the native picture is returned as
  // rendered.
  if (width_ <= 0 || height_ <= 0) return native_;
  const PictureRect rect = FourByThreeRect(width_, height_);
  scaled_.width = width_;
  scaled_.height = height_;
  // Fills the whole image first, so the area outside the 4:3 rectangle has one uniform value.
  scaled_.pixels.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xFF000000u);
  scaler_.Plan(native_.width, native_.height, rect.width, rect.height);
  scaler_.Scale(native_.pixels.data(), static_cast<size_t>(native_.width),
                scaled_.pixels.data() + static_cast<size_t>(rect.y) * static_cast<size_t>(width_) +
                    static_cast<size_t>(rect.x),
                static_cast<size_t>(width_));
  return scaled_;
}

bool FrameWriter::Write(const DisplayFrame& frame, const std::string& path, bool overwrite, std::string& error) {
  // The target is checked before rendering, so a refused path costs no rendering work.
  error = CheckTarget(path, overwrite);
  if (!error.empty()) return false;
  const ScreenImage& image = Compose(frame);
  const std::string temp = MakeTemporaryBeside(path, error);
  if (temp.empty()) return false;
  std::string why;
  if (!WritePngRgb(temp, image.width, image.height, image.pixels.data(), why)) {
    ::unlink(temp.c_str());
    error = "cannot write '" + path + "': " + why;
    return false;
  }
  if (!MoveIntoPlace(temp, path, overwrite, error)) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace tusk::platform
