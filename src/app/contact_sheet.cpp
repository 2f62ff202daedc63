#include "app/contact_sheet.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "machine/frame_clock.h"
#include "platform/os/output_file.h"
#include "platform/record/frame_writer.h"
#include "platform/record/png_file.h"
#include "platform/text/text_font.h"
#include "show/show_sequence.h"

namespace tusk::app {

namespace {

constexpr int kColumns = 5;
constexpr int kGap = 8;                                  // around and between frames
constexpr int kLabelHeight = machine::kGlyphHeight + 8;  // a line of text under each frame
constexpr uint32_t kBackground = 0xFF202020;
constexpr uint32_t kInk = 0xFFE0E0E0;

// "1:05.125": the moment a retrace is shown, rounded up to the millisecond as --scenes
// says it, so that --screenshot with it shows that frame.
std::string MomentText(uint64_t retrace) {
  const uint64_t ms = machine::RetraceMillisecondsUp(retrace);
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
                static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  return text;
}

}  // namespace

struct ContactSheet::Impl {
  platform::FrameWriter writer;
};

std::vector<SheetFrame> PlanSheet(const ShowTimeline& timeline) {
  std::vector<SheetFrame> frames;
  for (size_t scene = 0; scene < timeline.scenes_played; ++scene) {
    const uint64_t begin = timeline.scene_starts[scene];
    const uint64_t end = scene + 1 < timeline.scenes_played ? timeline.scene_starts[scene + 1] : timeline.last + 1;
    const uint64_t moment = begin + (end > begin ? (end - begin) / 2 : 0);
    frames.push_back({moment, std::to_string(scene + 1) + " " + kShowSequence[scene].name + " " + MomentText(moment)});
  }
  return frames;
}

ContactSheet::ContactSheet(std::vector<SheetFrame> frames, int frame_width, int frame_height)
    : frames_(std::move(frames)),
      taken_(frames_.size(), false),
      frame_width_(frame_width > 0 ? frame_width : machine::kScreenWidth),
      frame_height_(frame_height > 0 ? frame_height : machine::kScreenHeight),
      impl_(std::make_shared<Impl>(Impl{platform::FrameWriter(frame_width_, frame_height_)})) {
  const int count = static_cast<int>(frames_.size());
  const int columns = std::clamp(count, 1, kColumns);
  const int rows = std::max(1, (count + kColumns - 1) / kColumns);
  image_.width = columns * frame_width_ + (columns + 1) * kGap;
  image_.height = rows * (frame_height_ + kLabelHeight) + rows * kGap + kGap;
  image_.pixels.assign(static_cast<size_t>(image_.width) * static_cast<size_t>(image_.height), kBackground);
  // Each label under its slot, cut to the slot's width.
  const machine::GlyphTable& glyphs = platform::Cp437Font().glyphs;
  for (int slot = 0; slot < count; ++slot) {
    const int left = kGap + (slot % kColumns) * (frame_width_ + kGap);
    const int top = kGap + (slot / kColumns) * (frame_height_ + kLabelHeight + kGap) + frame_height_ + 4;
    const std::string& label = frames_[static_cast<size_t>(slot)].label;
    const size_t fits = static_cast<size_t>(frame_width_ / machine::kGlyphWidth);
    for (size_t i = 0; i < label.size() && i < fits; ++i) {
      const machine::GlyphRows& glyph = glyphs[static_cast<uint8_t>(label[i])];
      for (int y = 0; y < machine::kGlyphHeight; ++y) {
        for (int x = 0; x < machine::kGlyphWidth; ++x) {
          if ((glyph[static_cast<size_t>(y)] & (0x80 >> x)) == 0) continue;
          const int px = left + static_cast<int>(i) * machine::kGlyphWidth + x;
          image_.pixels[static_cast<size_t>(top + y) * static_cast<size_t>(image_.width) + static_cast<size_t>(px)] =
              kInk;
        }
      }
    }
  }
}

uint64_t ContactSheet::LastNeeded() const {
  uint64_t last = 0;
  for (const SheetFrame& frame : frames_) last = std::max(last, frame.retrace);
  return last;
}

void ContactSheet::Take(const machine::DisplayFrame& frame) {
  for (size_t slot = 0; slot < frames_.size(); ++slot) {
    if (taken_[slot] || frames_[slot].retrace > frame.retrace) continue;
    const machine::ScreenImage& picture = impl_->writer.Compose(frame);
    const int left = kGap + static_cast<int>(slot % kColumns) * (frame_width_ + kGap);
    const int top = kGap + static_cast<int>(slot / kColumns) * (frame_height_ + kLabelHeight + kGap);
    for (int y = 0; y < picture.height && y < frame_height_; ++y) {
      const auto* from = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
      std::copy_n(from, std::min(picture.width, frame_width_),
                  image_.pixels.data() + static_cast<size_t>(top + y) * static_cast<size_t>(image_.width) +
                      static_cast<size_t>(left));
    }
    taken_[slot] = true;
  }
}

bool ContactSheet::Complete() const {
  return std::all_of(taken_.begin(), taken_.end(), [](bool t) { return t; });
}

const SheetFrame& ContactSheet::Missing() const {
  for (size_t slot = 0; slot < frames_.size(); ++slot) {
    if (!taken_[slot]) return frames_[slot];
  }
  return frames_.back();
}

namespace {

class SheetSink final : public OutputSink {
 public:
  SheetSink(const ShowTimeline& timeline, std::string path, int width, int height, bool overwrite)
      : sheet_(PlanSheet(timeline), width, height), path_(std::move(path)), overwrite_(overwrite) {}

  uint64_t LastNeeded() const override { return sheet_.LastNeeded(); }
  bool Take(const machine::DisplayFrame& frame, std::string&) override {
    sheet_.Take(frame);
    return true;
  }
  bool Finish(uint64_t next_retrace, std::string& error) override {
    if (sheet_.Empty()) {
      error = "the show plays no scene to make a sheet of";
      return false;
    }
    if (!sheet_.Complete()) {
      error = "the show ends at " + MomentText(next_retrace) + ", before the sheet's frame at " +
              MomentText(sheet_.Missing().retrace);
      return false;
    }
    error = platform::CheckTarget(path_, overwrite_);
    if (!error.empty()) return false;
    platform::TemporaryFile temp;  // removed unless moved into place
    if (!temp.MakeBeside(path_, error)) return false;
    const machine::ScreenImage& image = sheet_.Image();
    std::string why;
    if (!platform::WritePngRgb(temp.Path(), image.width, image.height, image.pixels.data(), why)) {
      error = "cannot write '" + path_ + "': " + why;
      return false;
    }
    return temp.MoveIntoPlace(path_, overwrite_, error);
  }

 private:
  ContactSheet sheet_;
  std::string path_;
  bool overwrite_;
};

}  // namespace

std::unique_ptr<OutputSink> MakeSheetSink(const ShowTimeline& timeline, const std::string& path, int frame_width,
                                          int frame_height, bool overwrite) {
  return std::make_unique<SheetSink>(timeline, path, frame_width, frame_height, overwrite);
}

}  // namespace tusk::app
