/*
 * Writes display frames as numbered PNG files in a directory. PrepareFramesDir makes the directory
 * or accepts an existing one. CheckFramesDir refuses it when a frame name is taken by something
 * other than a regular file, or when frames are there without overwrite. Write checks its target,
 * composes the frame at native size or scaled into the requested size, writes it beside the target
 * and moves it into place.
 */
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
  // Zero-padded to at least six digits: retrace 42 gives 000042.png and 1234567 gives 1234567.png.
  std::snprintf(name, sizeof name, "%06" PRIu64 ".png", retrace);
  return name;
}

bool FrameWriter::FrameRetrace(const std::string& name, uint64_t& retrace) {
  // At most 19 digits: more than any run reaches, and never more than a number holds.
  constexpr size_t kMostDigits = 19;
  const size_t digits = name.find_first_not_of("0123456789");
  // Accepts 6 to 19 digits followed by exactly .png: 000042.png passes, while 42.png and
  // 000042.png.bak do not.
  if (digits == std::string::npos || digits < 6 || digits > kMostDigits || name.compare(digits, 5, ".png") != 0 ||
      name.size() != digits + 4) {
    return false;
  }
  retrace = 0;
  for (size_t i = 0; i < digits; ++i) retrace = retrace * 10 + static_cast<uint64_t>(name[i] - '0');
  // Leading zeros past six digits are a name no frame is written under.
  return FrameFileName(retrace) == name;
}

namespace {
// Looser than FrameRetrace: any six or more digits followed by .png count, so an entry like
// 0000042.png is still checked as a frame.
bool IsFrameName(const char* name) {
  size_t digits = 0;
  while (name[digits] >= '0' && name[digits] <= '9') ++digits;
  return digits >= 6 && std::strcmp(name + digits, ".png") == 0;
}
}  // namespace

bool FrameWriter::PrepareFramesDir(const std::string& dir, bool overwrite, bool& made, std::string& error) {
  made = ::mkdir(dir.c_str(), 0777) == 0;
  if (!made && errno != EEXIST) {
    error = "cannot make '" + dir + "': " + std::strerror(errno);
    return false;
  }
  const bool ok = CheckFramesDir(dir, overwrite, error);
  // Only a directory made by this call is removed on refusal; one that already existed is left.
  if (!ok && made) {
    ::rmdir(dir.c_str());
    made = false;
  }
  return ok;
}

bool FrameWriter::CheckFramesDir(const std::string& dir, bool overwrite, std::string& error) {
  error.clear();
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
    // Every frame name is checked, but only the first refusal is kept as the reason.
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
  // A width or height of zero or less means no scaling, and the native image is given as it is.
  if (width_ <= 0 || height_ <= 0) return native_;
  // The screen's own proportions take the whole picture; any others it at 4:3.
  const bool screen_shaped = int64_t{width_} * machine::kScreenHeight == int64_t{height_} * machine::kScreenWidth;
  const PictureRect rect = screen_shaped ? PictureRect{0, 0, width_, height_} : FourByThreeRect(width_, height_);
  scaled_.width = width_;
  scaled_.height = height_;
  scaled_.pixels.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xFF000000u);
  scaler_.Plan(native_.width, native_.height, rect.width, rect.height);
  scaler_.Scale(
      native_.pixels.data(), static_cast<size_t>(native_.width),
      scaled_.pixels.data() + static_cast<size_t>(rect.y) * static_cast<size_t>(width_) + static_cast<size_t>(rect.x),
      static_cast<size_t>(width_));
  return scaled_;
}

bool FrameWriter::Write(const machine::DisplayFrame& frame, const std::string& path, bool overwrite,
                        std::string& error) {
  // Checked first, so a target that may not be replaced is refused before any image is composed.
  error = CheckTarget(path, overwrite);
  if (!error.empty()) return false;
  const ScreenImage& image = Compose(frame);
  TemporaryFile temp;  // removed unless moved into place
  if (!temp.MakeBeside(path, error)) return false;
  std::string why;
  if (!WritePngRgb(temp.Path(), image.width, image.height, image.pixels.data(), why)) {
    error = "cannot write '" + path + "': " + why;
    return false;
  }
  return temp.MoveIntoPlace(path, overwrite, error);
}

}  // namespace tusk::platform
