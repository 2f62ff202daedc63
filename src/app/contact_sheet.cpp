/*
 * Builds a contact sheet from a played show. PlanSheet turns each played scene's span of retraces
 * into evenly spaced moments. ContactSheet::Take is fed frames in retrace order; for each scene
 * whose next moment a frame reaches, it keeps that frame when its Fullness beats the slot's best
 * so far, and copies the composed picture into the scene's cell. Image draws the labels last, so
 * each names the moment finally chosen. SheetSink wraps all this as an output: frames go to Take,
 * and Finish refuses an empty or unfinished sheet before it writes a PNG through a temporary file.
 */
#include "app/contact_sheet.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "machine/frame_clock.h"
#include "machine/text_console.h"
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

// Row-major offset, worked out in size_t so that a large sheet's offset cannot overflow int.
size_t Index(int x, int y, int width) {
  return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

}  // namespace

struct ContactSheet::Writer {
  platform::FrameWriter writer;
};

// Minutes are not wrapped into hours: 65125 ms gives "1:05.125", and an hour gives "60:00.000".
std::string MomentText(uint64_t retrace) {
  const uint64_t ms = machine::RetraceMillisecondsUp(retrace);
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
                static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::vector<SheetScene> PlanSheet(const ShowTimeline& timeline) {
  std::vector<SheetScene> scenes;
  for (size_t scene = 0; scene < timeline.scenes_played; ++scene) {
    const uint64_t begin = timeline.scene_starts[scene];
    // A scene ends where the next one starts; the last one ends one past timeline.last. A span
    // that is empty or backwards counts as one retrace.
    const uint64_t end = scene + 1 < timeline.scenes_played ? timeline.scene_starts[scene + 1] : timeline.last + 1;
    const uint64_t length = end > begin ? end - begin : 1;
    SheetScene planned{{}, std::to_string(scene + 1) + " " + kShowSequence[scene].name};
    for (int k = 1; k <= kSheetMoments; ++k) {
      // The moments split the span into eight equal parts. For begin 100 and length 80, k = 1..7
      // gives 110, 120, ..., 170. For a short span several k give the same moment, and only
      // strictly rising ones are kept, so a length of 1 yields just the single moment begin.
      const uint64_t moment = begin + length * static_cast<uint64_t>(k) / (kSheetMoments + 1);
      if (planned.moments.empty() || moment > planned.moments.back()) planned.moments.push_back(moment);
    }
    scenes.push_back(std::move(planned));
  }
  return scenes;
}

uint64_t Fullness(const machine::DisplayFrame& frame) {
  if (frame.mode == machine::VideoMode::Text) {
    uint64_t characters = 0;
    // In text mode, only cells at even indices are counted, and a cell holding 0, a space or 0xFF
    // counts as empty.
    for (size_t i = 0; i < frame.text.cells.size(); i += 2) {
      const uint8_t c = frame.text.cells[i];
      characters += c != 0 && c != ' ' && c != 0xFF;
    }
    return characters;
  }
  std::array<uint64_t, machine::kPaletteColours> used{};
  for (const uint8_t index : frame.pixels) ++used[index];
  std::vector<uint32_t> colours;
  uint64_t lit = 0;
  for (size_t index = 0; index < used.size(); ++index) {
    if (used[index] == 0) continue;
    const uint8_t* c = &frame.palette[index * 3];
    // Each component keeps only its low six bits, packed into one 18-bit value. Two indices with
    // the same components therefore count as one colour.
    const uint32_t colour = static_cast<uint32_t>((c[0] & 63) << 12 | (c[1] & 63) << 6 | (c[2] & 63));
    if (colour == 0) continue;  // black is no colour
    colours.push_back(colour);
    lit += used[index];
  }
  std::sort(colours.begin(), colours.end());
  const auto distinct = static_cast<uint64_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
  // Distinct colours go in the high 32 bits and lit pixels in the low ones, so a single comparison
  // orders frames by colours first and lit pixels second.
  return distinct << 32 | lit;
}

ContactSheet::ContactSheet(std::vector<SheetScene> scenes, int frame_width, int frame_height)
    : scenes_(std::move(scenes)),
      slots_(scenes_.size()),
      frame_width_(frame_width > 0 ? frame_width : machine::kScreenWidth),
      frame_height_(frame_height > 0 ? frame_height : machine::kScreenHeight),
      writer_(std::make_shared<Writer>(Writer{platform::FrameWriter(frame_width_, frame_height_)})) {
  const int count = static_cast<int>(scenes_.size());
  // Zero scenes still give one cell. For example, 12 scenes make 5 columns and 3 rows, and at 320
  // wide the sheet is 5*320 + 6*8 = 1648 pixels wide.
  const int columns = std::clamp(count, 1, kColumns);
  const int rows = std::max(1, (count + kColumns - 1) / kColumns);
  image_.width = columns * frame_width_ + (columns + 1) * kGap;
  image_.height = rows * (frame_height_ + kLabelHeight + kGap) + kGap;
  image_.pixels.assign(static_cast<size_t>(image_.width) * static_cast<size_t>(image_.height), kBackground);
}

uint64_t ContactSheet::LastNeeded() const {
  uint64_t last = 0;
  for (const SheetScene& scene : scenes_) {
    if (!scene.moments.empty()) last = std::max(last, scene.moments.back());
  }
  return last;
}

void ContactSheet::Take(const machine::DisplayFrame& frame) {
  for (size_t scene = 0; scene < scenes_.size(); ++scene) {
    Slot& slot = slots_[scene];
    const std::vector<uint64_t>& moments = scenes_[scene].moments;
    // This skips scenes whose moments are all used or whose next moment is still ahead. A moment
    // once passed is never looked at again, so frames must come in rising retrace order.
    if (slot.looked == moments.size() || moments[slot.looked] > frame.retrace) continue;
    // Every moment this frame stands for is looked at once.
    while (slot.looked < moments.size() && moments[slot.looked] <= frame.retrace) ++slot.looked;
    const uint64_t fullness = Fullness(frame);
    // Fullness must be strictly greater to replace the kept frame, so on a tie the earlier frame
    // stays.
    if (slot.filled && fullness <= slot.fullest) continue;
    slot.filled = true;
    slot.fullest = fullness;
    slot.chosen = frame.retrace;
    const machine::ScreenImage& picture = writer_->writer.Compose(frame);
    const int left = kGap + static_cast<int>(scene % kColumns) * (frame_width_ + kGap);
    const int top = kGap + static_cast<int>(scene / kColumns) * (frame_height_ + kLabelHeight + kGap);
    // The composed picture is clipped to the cell, so a picture larger than the frame size does
    // not spill into the neighbouring cells.
    for (int y = 0; y < picture.height && y < frame_height_; ++y) {
      std::copy_n(picture.pixels.data() + Index(0, y, picture.width), std::min(picture.width, frame_width_),
                  image_.pixels.data() + Index(left, top + y, image_.width));
    }
  }
}

bool ContactSheet::Complete() const {
  for (size_t scene = 0; scene < scenes_.size(); ++scene) {
    if (slots_[scene].looked < scenes_[scene].moments.size()) return false;
  }
  return true;
}

// This gives 0 once every scene is complete; Finish calls it only when the sheet is not complete.
uint64_t ContactSheet::Missing() const {
  for (size_t scene = 0; scene < scenes_.size(); ++scene) {
    if (slots_[scene].looked < scenes_[scene].moments.size()) return scenes_[scene].moments[slots_[scene].looked];
  }
  return 0;
}

std::string ContactSheet::Label(size_t scene) const {
  const Slot& slot = slots_[scene];
  return scenes_[scene].name + (slot.filled ? " " + MomentText(slot.chosen) : std::string());
}

const machine::ScreenImage& ContactSheet::Image() {
  DrawLabels();
  return image_;
}

// Image may be called more than once, so each label strip is cleared to the background before it
// is drawn.
void ContactSheet::DrawLabels() {
  const machine::GlyphTable& glyphs = platform::Cp437Font().glyphs;
  // Characters beyond what fits in the frame's width are dropped rather than wrapped.
  const auto fits = static_cast<size_t>(frame_width_ / machine::kGlyphWidth);
  for (size_t scene = 0; scene < scenes_.size(); ++scene) {
    const int left = kGap + static_cast<int>(scene % kColumns) * (frame_width_ + kGap);
    const int top =
        kGap + static_cast<int>(scene / kColumns) * (frame_height_ + kLabelHeight + kGap) + frame_height_ + 4;
    for (int y = top; y < top + machine::kGlyphHeight; ++y) {
      std::fill_n(image_.pixels.data() + Index(left, y, image_.width), frame_width_, kBackground);
    }
    const std::string label = Label(scene);
    for (size_t i = 0; i < label.size() && i < fits; ++i) {
      const machine::GlyphRows& glyph = glyphs[static_cast<uint8_t>(label[i])];
      for (int y = 0; y < machine::kGlyphHeight; ++y) {
        for (int x = 0; x < machine::kGlyphWidth; ++x) {
          // Bit 7 of each glyph row is the leftmost pixel.
          if ((glyph[static_cast<size_t>(y)] & (0x80 >> x)) == 0) continue;
          image_.pixels[Index(left + static_cast<int>(i) * machine::kGlyphWidth + x, top + y, image_.width)] = kInk;
        }
      }
    }
  }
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
  // The checks run in order: no scenes, then moments the show never reached, then the target path.
  // Only after all of them is anything written to disk.
  bool Finish(uint64_t next_retrace, std::string& error) override {
    if (sheet_.Empty()) {
      error = "the show plays no scene to make a sheet of";
      return false;
    }
    if (!sheet_.Complete()) {
      error = "the show ends at " + MomentText(next_retrace) + ", before the sheet's frame at " +
              MomentText(sheet_.Missing());
      return false;
    }
    error = platform::CheckTarget(path_, overwrite_);
    if (!error.empty()) return false;
    // The PNG is first written next to the target and only then moved onto it, so a failed write
    // leaves no partial file at path_.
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
