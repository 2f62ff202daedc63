/*
 * Scales pictures of 8-bit channels by area averaging with 14-bit fixed-point weights, and finds a
 * centred 4:3 rectangle within a size. Plan works out, for each axis, which source pixels every
 * target pixel covers and with what weights, and keeps them until a size changes. Scale needs Plan
 * first, since Run reads the sizes and spans Plan stored. It scales every source row to the target
 * width into wide_rows_, then blends those wide rows into each target row. Four-channel pictures
 * are treated as four independent byte channels.
 */
#include "platform/record/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace tusk::platform {

namespace {
// One weight unit is 16384. Since a span's weights sum to exactly that, a sum of 255 times the
// weights plus the half stays well inside 32 bits.
constexpr uint32_t kWeightBits = 14;
constexpr uint32_t kWeightOne = 1u << kWeightBits;
constexpr uint32_t kWeightHalf = kWeightOne / 2;

// Clears the lowest bit, so 7 gives 6 and 480 stays 480.
int EvenDown(int v) { return v & ~1; }
}  // namespace

// For 1920 x 1080 the height limits, giving 1440 x 1080 at x 240, y 0. For 640 x 480 the whole
// size is used. Non-positive sides return a default-constructed rect.
PictureRect FourByThreeRect(int width, int height) {
  PictureRect rect;
  if (width <= 0 || height <= 0) return rect;
  const int64_t w = width;
  const int64_t h = height;
  // Tests width / height <= 4 / 3 by cross-multiplying in 64 bits, with no division.
  if (w * 3 <= h * 4) {
    rect.width = width;
    rect.height = static_cast<int>(w * 3 / 4);
  } else {
    rect.height = height;
    rect.width = static_cast<int>(h * 4 / 3);
  }
  rect.width = EvenDown(rect.width);
  rect.height = EvenDown(rect.height);
  // Half the leftover space, made even: 1000 x 480 gives 640 x 480 at x 180.
  rect.x = EvenDown((width - rect.width) / 2);
  rect.y = EvenDown((height - rect.height) / 2);
  return rect;
}

void PictureScaler::PlanAxis(int source, int target, Axis& axis) {
  std::vector<Span>& spans = axis.spans;
  std::vector<uint32_t>& weights = axis.weights;
  spans.assign(static_cast<size_t>(target), Span{});
  weights.clear();
  // Output j covers [j * source, (j + 1) * source) and source pixel i covers
  // [i * target, (i + 1) * target), both in units of 1 / target of a source pixel.
  // Weights are differences of a floored running total, so they sum to exactly one.
  const uint64_t s = static_cast<uint64_t>(source);
  const uint64_t t = static_cast<uint64_t>(target);
  // Example, 3 source to 2 target: output 0 spans units [0, 3). Pixel 0 overlaps by 2, so its
  // running total is 10922. Pixel 1 overlaps by 1, so the total becomes 16384 and its weight is
  // 5462.
  for (uint64_t j = 0; j < t; ++j) {
    const uint64_t from = j * s;
    const uint64_t to = from + s;
    Span& span = spans[j];
    span.first = static_cast<uint32_t>(from / t);
    span.weight_at = static_cast<uint32_t>(weights.size());
    uint64_t covered = 0;
    uint64_t given = 0;
    // The i < s bound keeps the last span from reaching past the final source pixel.
    for (uint64_t i = span.first; i * t < to && i < s; ++i) {
      const uint64_t overlap = std::min(to, (i + 1) * t) - std::max(from, i * t);
      covered += overlap;
      const uint64_t total = covered * kWeightOne / s;
      weights.push_back(static_cast<uint32_t>(total - given));
      given = total;
      ++span.count;
    }
  }
  // Every span has one pixel for integer enlargements, such as 320 to 640. No span has more than
  // two pixels whenever the target is at least the source, because each output then covers no more
  // than one source pixel's width.
  axis.nearest = std::all_of(spans.begin(), spans.end(), [](const Span& span) { return span.count == 1; });
  axis.two_taps = std::all_of(spans.begin(), spans.end(), [](const Span& span) { return span.count <= 2; });
  axis.first.resize(spans.size());
  axis.second.resize(spans.size());
  axis.first_weight.resize(spans.size());
  for (size_t j = 0; j < spans.size(); ++j) {
    const Span& span = spans[j];
    axis.first[j] = span.first;
    // Single-pixel spans repeat the first pixel with full weight, so the two-tap formula gives (a
    // * 16384 + 8192) >> 14 = a.
    axis.second[j] = span.count > 1 ? span.first + 1 : span.first;
    axis.first_weight[j] = span.count > 1 ? weights[span.weight_at] : kWeightOne;
  }
}

// Reuses the cached axes while all four sizes match the last call, so repeated frames cost no
// planning.
void PictureScaler::Plan(int source_width, int source_height, int target_width, int target_height) {
  if (source_width == source_width_ && source_height == source_height_ && target_width == target_width_ &&
      target_height == target_height_) {
    return;
  }
  source_width_ = source_width;
  source_height_ = source_height;
  target_width_ = target_width;
  target_height_ = target_height;
  PlanAxis(source_width, target_width, columns_);
  PlanAxis(source_height, target_height, rows_);
}

// One source row scaled to the target width.
template <int kChannels>
void PictureScaler::Across(const uint8_t* in, uint8_t* out) const {
  const size_t width = columns_.spans.size();
  const uint32_t* first = columns_.first.data();
  if (columns_.nearest) {
    for (size_t j = 0; j < width; ++j) {
      std::memcpy(out + j * kChannels, in + static_cast<size_t>(first[j]) * kChannels, kChannels);
    }
    return;
  }
  if (columns_.two_taps) {
    const uint32_t* second = columns_.second.data();
    const uint32_t* weight = columns_.first_weight.data();
    for (size_t j = 0; j < width; ++j) {
      const uint8_t* a = in + static_cast<size_t>(first[j]) * kChannels;
      const uint8_t* b = in + static_cast<size_t>(second[j]) * kChannels;
      const uint32_t w = weight[j];
      for (int c = 0; c < kChannels; ++c) {
        // Adding half before the shift rounds to the nearest value instead of down.
        out[j * kChannels + c] =
            static_cast<uint8_t>((a[c] * w + b[c] * (kWeightOne - w) + kWeightHalf) >> kWeightBits);
      }
    }
    return;
  }
  for (const Span& span : columns_.spans) {
    const uint8_t* from = in + static_cast<size_t>(span.first) * kChannels;
    const uint32_t* w = columns_.weights.data() + span.weight_at;
    for (int c = 0; c < kChannels; ++c) {
      uint32_t sum = kWeightHalf;
      for (uint32_t k = 0; k < span.count; ++k) sum += from[k * kChannels + c] * w[k];
      out[c] = static_cast<uint8_t>(sum >> kWeightBits);
    }
    out += kChannels;
  }
}

template <int kChannels>
void PictureScaler::Run(const uint8_t* source, size_t source_stride_bytes, uint8_t* target,
                        size_t target_stride_bytes) {
  const size_t wide_bytes = static_cast<size_t>(target_width_) * kChannels;
  // Holds every source row at the target width: 400 rows of 1440 four-byte pixels is about 2.3 MB.
  wide_rows_.resize(wide_bytes * static_cast<size_t>(source_height_));
  // Across: every source row to the target width.
  for (int y = 0; y < source_height_; ++y) {
    Across<kChannels>(source + static_cast<size_t>(y) * source_stride_bytes,
                      wide_rows_.data() + static_cast<size_t>(y) * wide_bytes);
  }
  // Down: each target row from the scaled source rows under it.
  for (int y = 0; y < target_height_; ++y) {
    const Span& span = rows_.spans[static_cast<size_t>(y)];
    uint8_t* out = target + static_cast<size_t>(y) * target_stride_bytes;
    const uint8_t* first = wide_rows_.data() + static_cast<size_t>(span.first) * wide_bytes;
    const uint32_t* w = rows_.weights.data() + span.weight_at;
    // A one-pixel span copies the scaled source row unchanged.
    if (span.count == 1) {
      std::memcpy(out, first, wide_bytes);
    } else if (span.count == 2) {
      const uint8_t* second = first + wide_bytes;
      const uint32_t w0 = w[0];
      const uint32_t w1 = kWeightOne - w0;
      for (size_t x = 0; x < wide_bytes; ++x) {
        out[x] = static_cast<uint8_t>((first[x] * w0 + second[x] * w1 + kWeightHalf) >> kWeightBits);
      }
    } else {
      for (size_t x = 0; x < wide_bytes; ++x) {
        uint32_t sum = kWeightHalf;
        for (uint32_t k = 0; k < span.count; ++k) sum += first[k * wide_bytes + x] * w[k];
        out[x] = static_cast<uint8_t>(sum >> kWeightBits);
      }
    }
  }
}

// With one channel, strides in pixels and in bytes are the same.
void PictureScaler::Scale(const uint8_t* source, size_t source_stride, uint8_t* target, size_t target_stride) {
  Run<1>(source, source_stride, target, target_stride);
}

// Strides are given in pixels and multiplied by four to get bytes for Run.
void PictureScaler::Scale(const uint32_t* source, size_t source_stride, uint32_t* target, size_t target_stride) {
  // Byte-wise averaging of each channel is independent of the byte order.
  Run<4>(reinterpret_cast<const uint8_t*>(source), source_stride * 4, reinterpret_cast<uint8_t*>(target),
         target_stride * 4);
}

}  // namespace tusk::platform
