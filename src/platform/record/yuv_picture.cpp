/*
 * Turns an RGB picture into scaled 4:2:0 studio-range planes. Compose converts every pixel into
 * three full-size planes kept in planes_, using a colour cache that lasts across calls. It then
 * paints the whole output black if the 4:3 rectangle leaves bars. Last, one scaler fills the luma
 * rectangle and another fills both chroma rectangles from those full-size planes.
 */
#include "platform/record/yuv_picture.h"

#include <cstring>

namespace tusk::platform {

namespace {

inline YuvColour Convert(uint32_t argb) {
  // 16.16 fixed point: Kr 0.2126, Kb 0.0722, luma scaled to 219 steps, chroma to 224.
  const int32_t r = static_cast<int32_t>((argb >> 16) & 0xFF);
  const int32_t g = static_cast<int32_t>((argb >> 8) & 0xFF);
  const int32_t b = static_cast<int32_t>(argb & 0xFF);
  constexpr int32_t kRound = 1 << 15;
  // Adding kRound before the shift rounds to nearest. White (255, 255, 255) gives 56284 * 255 plus
  // the offsets, which shifts down to 235. The chroma weights each sum to zero, so every grey
  // lands on 128.
  const int32_t y = (16 << 16) + kRound + 11966 * r + 40254 * g + 4064 * b;
  const int32_t cb = (128 << 16) + kRound - 6596 * r - 22188 * g + 28784 * b;
  const int32_t cr = (128 << 16) + kRound + 28784 * r - 26145 * g - 2639 * b;
  return {static_cast<uint8_t>(y >> 16), static_cast<uint8_t>(cb >> 16), static_cast<uint8_t>(cr >> 16)};
}

}  // namespace

YuvColour RgbToYuv(uint32_t argb) { return Convert(argb); }

YuvComposer::YuvComposer() { known_.fill(0); }

void YuvComposer::Compose(const ScreenImage& native, const YuvPlanes& out) {
  const size_t count = native.pixels.size();
  // resize keeps each buffer's capacity between calls, so only a larger picture than before
  // reallocates.
  for (std::vector<uint8_t>& plane : planes_) plane.resize(count);
  // A picture has few colours (a palette's), mostly in runs: each is converted once
  // and remembered by its value (alpha is never 0, so an empty entry matches none).
  uint32_t last = 0;
  YuvColour c;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t argb = native.pixels[i];
    if (argb != last) {
      // Multiplying and keeping the top kKnownBits bits picks one of 4096 slots; two colours
      // sharing a slot just overwrite each other and are converted again when next seen.
      const size_t slot = (argb * 0x9E3779B1u) >> (32 - kKnownBits);
      if (known_[slot] != argb) {
        known_[slot] = argb;
        converted_[slot] = Convert(argb);
      }
      c = converted_[slot];
      last = argb;
    }
    planes_[0][i] = c.y;
    planes_[1][i] = c.cb;
    planes_[2][i] = c.cr;
  }
  const PictureRect rect = FourByThreeRect(out.width, out.height);
  // The whole frame is filled only when bars show; otherwise the rectangle is the full frame and
  // the scaled picture covers it.
  if (rect.width != out.width || rect.height != out.height) {
    // Black bars, in studio range.
    const int chroma_width = (out.width + 1) / 2;
    const int chroma_height = (out.height + 1) / 2;
    for (int y = 0; y < out.height; ++y)
      std::memset(out.data[0] + static_cast<size_t>(y) * out.stride[0], 16, static_cast<size_t>(out.width));
    for (int p = 1; p <= 2; ++p) {
      for (int y = 0; y < chroma_height; ++y) {
        std::memset(out.data[p] + static_cast<size_t>(y) * out.stride[p], 128, static_cast<size_t>(chroma_width));
      }
    }
  }
  const auto source_stride = static_cast<size_t>(native.width);
  luma_.Plan(native.width, native.height, rect.width, rect.height);
  luma_.Scale(planes_[0].data(), source_stride,
              out.data[0] + static_cast<size_t>(rect.y) * out.stride[0] + static_cast<size_t>(rect.x), out.stride[0]);
  chroma_.Plan(native.width, native.height, rect.width / 2, rect.height / 2);
  for (int p = 1; p <= 2; ++p) {
    chroma_.Scale(planes_[p].data(), source_stride,
                  out.data[p] + static_cast<size_t>(rect.y / 2) * out.stride[p] + static_cast<size_t>(rect.x / 2),
                  out.stride[p]);
  }
}

}  // namespace tusk::platform
