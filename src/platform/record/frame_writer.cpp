#include "platform/record/frame_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/os/output_file.h"
#include "platform/record/png_file.h"

namespace tusk::platform {

std::string FrameWriter::FrameFileName(uint64_t retrace) {
  char name[40];
  std::snprintf(name, sizeof name, "%06" PRIu64 ".png", retrace);
  return name;
}

namespace {
bool IsFrameName(const char* name) {
  size_t digits = 0;
  while (name[digits] >= '0' && name[digits] <= '9') ++digits;
  return digits >= 6 && std::strcmp(name + digits, ".png") == 0;
}
}  // namespace

bool FrameWriter::PrepareFramesDir(const std::string& dir, bool overwrite, std::string& error) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "cannot make '" + dir + "': " + std::strerror(errno);
    return false;
  }
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) {
    error = "cannot use '" + dir + "': " + std::strerror(errno);
    return false;
  }
  bool has_frames = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsFrameName(entry->d_name)) continue;
    has_frames = true;
    // A frame's name taken by anything but a regular file: never replaced.
    const std::string why = CheckTarget(dir + "/" + entry->d_name, true);
    if (!why.empty() && error.empty()) error = why;
  }
  ::closedir(listing);
  if (!error.empty()) return false;
  if (has_frames && !overwrite) {
    error = "'" + dir + "' holds frames already (--force replaces them)";
    return false;
  }
  return true;
}

const ScreenImage& FrameWriter::Compose(const machine::DisplayFrame& frame) {
  RenderScreenImage(frame, native_);
  if (width_ <= 0 || height_ <= 0) return native_;
  // The screen's own proportions take the whole picture; any others it at 4:3.
  const bool screen_shaped = int64_t{width_} * machine::kScreenHeight == int64_t{height_} * machine::kScreenWidth;
  const PictureRect rect = screen_shaped ? PictureRect{0, 0, width_, height_} : FourByThreeRect(width_, height_);
  scaled_.width = width_;
  scaled_.height = height_;
  scaled_.pixels.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xFF000000u);
  scaler_.Plan(native_.width, native_.height, rect.width, rect.height);
  scaler_.Scale(native_.pixels.data(), static_cast<size_t>(native_.width),
                scaled_.pixels.data() + static_cast<size_t>(rect.y) * static_cast<size_t>(width_) +
                    static_cast<size_t>(rect.x),
                static_cast<size_t>(width_));
  return scaled_;
}

bool FrameWriter::Write(const machine::DisplayFrame& frame, const std::string& path, bool overwrite, std::string& error) {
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
