#pragma once
// The displayed picture at any output size, shown at 4:3 with sharp pixels.
//
// Scaling is the window's rule made exact: enlarge by nearest neighbour to a whole
// multiple, then reduce to the target by averaging the area each output pixel covers.
// Averaging areas of a nearest-neighbour enlargement is the same as averaging the
// areas of the source pixels themselves, so the multiple drops out: every output
// pixel is the area-weighted mean of the (at most few) source pixels under it. Where
// the target is a whole multiple of the source (320 x 200 into 1600 x 1200, 5 x 6)
// every source pixel becomes an exact block of copies; elsewhere only the pixels on a
// block's edge are blends of two neighbours.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tusk::platform {

// The 4:3 size where a graphics pixel is exactly a 5 x 6 block: the default for
// recordings and the window's screenshots.
inline constexpr int kSharpPictureWidth = 1600;
inline constexpr int kSharpPictureHeight = 1200;

// Where the 4:3 picture stands inside an output of a given size.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The largest 4:3 rectangle that fits in `width` x `height`, centred, with even
// position and sides (so a half-size chroma plane lines up with it). The whole output
// when it is 4:3 itself.
PictureRect FourByThreeRect(int width, int height);

class PictureScaler {
 public:
  // Plans scaling a source of source_width x source_height samples to target_width x
  // target_height. Cheap when the sizes are those of the previous plan.
  void Plan(int source_width, int source_height, int target_width, int target_height);

  // Planes of one byte a sample (Y, Cb, Cr). Strides are in samples.
  void Scale(const uint8_t* source, size_t source_stride, uint8_t* target, size_t target_stride);
  // Pixels of four bytes (0xAARRGGBB), each byte averaged on its own. Strides in pixels.
  void Scale(const uint32_t* source, size_t source_stride, uint32_t* target, size_t target_stride);

 private:
  // The source samples under one output sample: `count` of them from `first`, with
  // weights (summing to kWeightOne) at `weights[weight_at...]`.
  struct Span {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t weight_at = 0;
  };
  // One direction of the plan. Most outputs lie on one or two source samples (any
  // enlargement does), so those are also kept as two taps, the second weighing what
  // the first does not (one sample: both taps on it).
  struct Axis {
    std::vector<Span> spans;
    std::vector<uint32_t> weights;
    bool nearest = false;   // every output on one sample
    bool two_taps = false;  // every output on at most two
    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
    std::vector<uint32_t> first_weight;
  };
  static void PlanAxis(int source, int target, Axis& axis);
  template <int kChannels>
  void Across(const uint8_t* in, uint8_t* out) const;
  template <int kChannels>
  void Run(const uint8_t* source, size_t source_stride_bytes, uint8_t* target, size_t target_stride_bytes);

  int source_width_ = 0;
  int source_height_ = 0;
  int target_width_ = 0;
  int target_height_ = 0;
  Axis columns_;
  Axis rows_;
  std::vector<uint8_t> wide_rows_;  // every source row, scaled across
};

}  // namespace tusk::platform
