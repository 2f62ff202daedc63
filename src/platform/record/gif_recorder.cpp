#include "platform/record/gif_recorder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "machine/frame_clock.h"
#include "platform/record/gif_file.h"

namespace tusk::platform {

namespace {

constexpr uint64_t kRateNumerator = machine::kRetraceRateNumerator;      // retraces in
constexpr uint64_t kRateDenominator = machine::kRetraceRateDenominator;  // this many seconds
constexpr uint64_t kGridPerSecond = 50;
constexpr uint64_t kHundredthsPerGridPoint = 100 / kGridPerSecond;

// `count` retraces in units of 1 / `per_second` s, to the nearest (halves up).
uint64_t NearestUnits(uint64_t count, uint64_t per_second) {
  return (2 * count * kRateDenominator * per_second + kRateNumerator) / (2 * kRateNumerator);
}

// The colours of a picture's rectangle as indices into `colours`, which grows by the
// colours not in it yet; false when more than a table holds would be needed.
class ColourIndex {
 public:
  explicit ColourIndex(std::vector<uint32_t>& colours) : colours_(colours) {
    for (size_t i = 0; i < colours.size(); ++i) index_.emplace(colours[i] & 0xFFFFFFu, static_cast<uint8_t>(i));
  }
  bool Find(uint32_t colour, uint8_t& index, bool may_add) {
    colour &= 0xFFFFFFu;
    if (colour == last_colour_ && have_last_) {
      index = last_index_;
      return true;
    }
    auto found = index_.find(colour);
    if (found == index_.end()) {
      if (!may_add || colours_.size() >= kGifMostColours) return false;
      found = index_.emplace(colour, static_cast<uint8_t>(colours_.size())).first;
      colours_.push_back(colour);
    }
    have_last_ = true;
    last_colour_ = colour;
    last_index_ = found->second;
    index = found->second;
    return true;
  }

 private:
  std::vector<uint32_t>& colours_;
  std::unordered_map<uint32_t, uint8_t> index_;
  bool have_last_ = false;
  uint32_t last_colour_ = 0;
  uint8_t last_index_ = 0;
};

// The rectangle `image` covers of a `width`-wide picture, as indices through `index`.
bool IndexRect(const std::vector<uint32_t>& picture, int width, GifImage& image, ColourIndex& index, bool may_add) {
  image.indices.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  size_t at = 0;
  for (int y = image.y; y < image.y + image.height; ++y) {
    const uint32_t* row = picture.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = image.x; x < image.x + image.width; ++x) {
      if (!index.Find(row[x], image.indices[at++], may_add)) return false;
    }
  }
  return true;
}

}  // namespace

bool IsGifClip(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".gif";
}

uint64_t ClipGridPoint(uint64_t retrace) { return NearestUnits(retrace, kGridPerSecond); }
uint64_t ClipHundredths(uint64_t retraces) { return NearestUnits(retraces, 100); }

std::unique_ptr<GifRecorder> GifRecorder::Open(const ClipSettings& settings, std::string& error) {
  if (settings.width < 1 || settings.height < 1 || settings.width > UINT16_MAX || settings.height > UINT16_MAX) {
    error = "a GIF clip's sides must be 1 to 65535 pixels";
    return nullptr;
  }
  error = CheckTarget(settings.path, settings.overwrite);
  if (!error.empty()) return nullptr;
  std::unique_ptr<GifRecorder> gif(new GifRecorder(settings));
  if (!gif->temp_.MakeBeside(settings.path, error)) return nullptr;
  gif->file_ = std::fopen(gif->temp_.Path().c_str(), "wb");
  if (gif->file_ == nullptr) {
    error = "cannot write '" + settings.path + "': " + std::strerror(errno);
    return nullptr;
  }
  // The screen's own proportions take the whole picture; any others it at 4:3.
  const bool screen_shaped =
      int64_t{settings.width} * machine::kScreenHeight == int64_t{settings.height} * machine::kScreenWidth;
  gif->rect_ = screen_shaped ? PictureRect{0, 0, settings.width, settings.height}
                             : FourByThreeRect(settings.width, settings.height);
  const size_t pixels = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
  gif->latest_.assign(pixels, 0xFF000000u);
  return gif;
}

GifRecorder::~GifRecorder() {
  if (file_ != nullptr) std::fclose(file_);
  if (!finished_) temp_.Remove();
}

bool GifRecorder::Fail(const std::string& why) {
  if (!failed_) error_ = why;
  failed_ = true;
  return false;
}

std::string GifRecorder::Describe() const {
  return std::to_string(settings_.width) + "x" + std::to_string(settings_.height) + " GIF";
}

// The picture at the clip's size: each pixel the source pixel under its centre.
void GifRecorder::Compose(const machine::DisplayFrame& frame) {
  RenderScreenImage(frame, native_);
  const auto sw = static_cast<uint64_t>(native_.width);
  const auto sh = static_cast<uint64_t>(native_.height);
  const auto tw = static_cast<uint64_t>(rect_.width);
  const auto th = static_cast<uint64_t>(rect_.height);
  std::vector<uint32_t> columns(tw);
  for (uint64_t x = 0; x < tw; ++x) columns[x] = static_cast<uint32_t>((2 * x + 1) * sw / (2 * tw));
  for (uint64_t y = 0; y < th; ++y) {
    const uint32_t* in = native_.pixels.data() + ((2 * y + 1) * sh / (2 * th)) * sw;
    uint32_t* out = latest_.data() + (static_cast<size_t>(rect_.y) + y) * static_cast<size_t>(settings_.width) +
                    static_cast<size_t>(rect_.x);
    for (uint64_t x = 0; x < tw; ++x) out[x] = in[columns[x]];
  }
}

// Grid point `grid` shows the latest picture: a frame of its own where it differs from
// what the frames before leave on the screen.
bool GifRecorder::Settle(uint64_t grid) {
  const int width = settings_.width;
  GifImage image;
  if (!started_) {
    image.width = width;
    image.height = settings_.height;
  } else {
    // The rectangle around every pixel that changed.
    int top = settings_.height;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < settings_.height; ++y) {
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
      const uint32_t* now = latest_.data() + row;
      const uint32_t* before = canvas_.data() + row;
      int x = 0;
      while (x < width && now[x] == before[x]) ++x;
      if (x == width) continue;
      int last = width - 1;
      while (now[last] == before[last]) --last;
      top = std::min(top, y);
      bottom = y;
      left = std::min(left, x);
      right = std::max(right, last);
    }
    if (bottom < 0) return true;  // the frame before lasts longer
    image.x = left;
    image.y = top;
    image.width = right - left + 1;
    image.height = bottom - top + 1;
  }
  Pending frame;
  frame.grid = grid;
  if (!started_) {
    ColourIndex index(global_);
    if (!IndexRect(latest_, width, image, index, true)) return Fail("a picture has more than 256 colours");
    AppendGifHeader(bytes_, width, settings_.height, global_);
    canvas_ = latest_;
    started_ = true;
  } else {
    // The first picture's colours where they do; else a table of the frame's own.
    ColourIndex global(global_);
    if (!IndexRect(latest_, width, image, global, false)) {
      ColourIndex local(image.local_colours);
      if (!IndexRect(latest_, width, image, local, true)) return Fail("a picture has more than 256 colours");
    }
    for (int y = image.y; y < image.y + image.height; ++y) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(image.x);
      std::copy_n(latest_.begin() + static_cast<std::ptrdiff_t>(at), image.width,
                  canvas_.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  AppendGifImage(frame.image, image);
  pending_.push_back(std::move(frame));
  return true;
}

// `frame` shown until `end_hundredths` from the clip's start. Longer than one delay
// holds, it is followed by frames that change nothing (a transparent pixel).
bool GifRecorder::WriteFrame(const Pending& frame, uint64_t end_hundredths) {
  uint64_t delay = end_hundredths - frame.grid * kHundredthsPerGridPoint;
  bool first = true;
  while (first || delay > 0) {
    // Never a last piece under two hundredths, which players would stretch.
    const uint64_t piece = delay > static_cast<uint64_t>(kGifLongestDelay) ? 60000 : delay;
    AppendGifTiming(bytes_, static_cast<int>(piece), !first);
    if (first) {
      bytes_.insert(bytes_.end(), frame.image.begin(), frame.image.end());
    } else {
      GifImage nothing;
      nothing.width = 1;
      nothing.height = 1;
      nothing.indices = {0};
      AppendGifImage(bytes_, nothing);
    }
    first = false;
    delay -= piece;
  }
  ++frames_written_;
  return Flush(false);
}

// Writes the frames whose end is known for certain: those followed by a frame that
// begins at least two hundredths before `known_hundredths`, a length the clip reaches.
bool GifRecorder::WriteDecided(uint64_t known_hundredths) {
  while (pending_.size() >= 2 && pending_[1].grid * kHundredthsPerGridPoint + 2 <= known_hundredths) {
    if (!WriteFrame(pending_[0], pending_[1].grid * kHundredthsPerGridPoint)) return false;
    pending_.pop_front();
  }
  return true;
}

bool GifRecorder::Flush(bool all) {
  constexpr size_t kEnough = size_t{1} << 16;
  if (bytes_.size() < kEnough && !all) return true;
  if (!bytes_.empty() && std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
    return Fail("cannot write '" + settings_.path + "': " + std::strerror(errno));
  }
  bytes_.clear();
  return true;
}

bool GifRecorder::AddFrame(const machine::DisplayFrame& frame) {
  if (failed_ || finished_) return false;
  const uint64_t r = retraces_;
  // This retrace lies past the grid point of the one before: that point shows it.
  if (r > 0 && ClipGridPoint(r) > ClipGridPoint(r - 1)) {
    if (!Settle(ClipGridPoint(r - 1)) || !WriteDecided(ClipHundredths(r + 1))) return false;
  }
  if (!have_shown_ || !SamePicture(frame, shown_)) {
    shown_ = frame;
    have_shown_ = true;
    Compose(frame);
  }
  ++retraces_;
  return true;
}

bool GifRecorder::Finish() {
  if (failed_) return false;
  if (finished_) return true;
  if (retraces_ == 0) return Fail("nothing to record");
  if (!Settle(ClipGridPoint(retraces_ - 1))) return false;
  const uint64_t end = std::max<uint64_t>(2, ClipHundredths(retraces_));
  // A frame that would begin less than two hundredths before the end is left out.
  while (pending_.size() > 1 && pending_.back().grid * kHundredthsPerGridPoint + 2 > end) pending_.pop_back();
  for (size_t i = 0; i < pending_.size(); ++i) {
    const uint64_t until = i + 1 < pending_.size() ? pending_[i + 1].grid * kHundredthsPerGridPoint : end;
    if (!WriteFrame(pending_[i], until)) return false;
  }
  pending_.clear();
  AppendGifTrailer(bytes_);
  if (!Flush(true)) return false;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    const int why = errno;
    std::fclose(file);
    return Fail("cannot write '" + settings_.path + "': " + std::strerror(why));
  }
  if (std::fclose(file) != 0) return Fail("cannot write '" + settings_.path + "': " + std::strerror(errno));
  std::string why;
  if (!temp_.MoveIntoPlace(settings_.path, settings_.overwrite, why)) return Fail(why);
  finished_ = true;
  return true;
}

void GifRecorder::Abort() {
  if (finished_) return;
  failed_ = true;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  temp_.Remove();
}

}  // namespace tusk::platform
