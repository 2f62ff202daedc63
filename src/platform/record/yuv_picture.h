#pragma once
// The displayed picture as 4:2:0 video: BT.709 colours in studio range (what players
// assume for HD video, and what a recording says it is), at 4:3 in the middle of the
// frame with black bars where the frame is wider or taller, sharp pixels.
//
// Colours are converted at the picture's own size, then each plane is scaled (luma to
// the 4:3 rectangle, chroma to half of it each way). Conversion and area averaging
// are both linear, so each chroma sample is the mean of the 2 x 2 pixels it stands
// for, and a whole-multiple size gives exact blocks in every plane.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/record/picture_scaler.h"
#include "platform/text/screen_image.h"

namespace tusk::platform {

struct YuvColour {
  uint8_t y = 0;
  uint8_t cb = 0;
  uint8_t cr = 0;
};

// One 0xAARRGGBB colour in BT.709 studio range (black 16/128/128, white 235/128/128).
YuvColour RgbToYuv(uint32_t argb);

// Where to draw: three planes, luma width x height, chroma half that (rounded up).
struct YuvPlanes {
  uint8_t* data[3] = {nullptr, nullptr, nullptr};
  size_t stride[3] = {0, 0, 0};  // bytes from one row to the next
  int width = 0;
  int height = 0;
};

class YuvComposer {
 public:
  YuvComposer();
  // Draws `native` into `out`; width and height must be even.
  void Compose(const ScreenImage& native, const YuvPlanes& out);

 private:
  static constexpr int kKnownBits = 12;
  std::array<uint32_t, size_t{1} << kKnownBits> known_;  // colours converted, by a hash of their value
  std::array<YuvColour, size_t{1} << kKnownBits> converted_{};
  std::vector<uint8_t> planes_[3];  // the picture at its own size, 4:4:4
  PictureScaler luma_;
  PictureScaler chroma_;
};

}  // namespace tusk::platform
