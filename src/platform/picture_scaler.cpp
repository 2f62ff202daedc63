/*
 * Fits a picture into a centred 4:3 rectangle and resamples it by area averaging in fixed point.
 * PlanAxis works out, for each output column or row, the run of source pixels under it and their
 * weights. Plan keeps these until a size changes. Run first scales every source row across into a
 * reused buffer, then builds each target row from the buffer rows beneath it. Plan must come
 * before Scale, with the sizes of the pictures that are passed.
 */
#include "platform/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace tusk::platform {

namespace {
// Weights are 14-bit fixed point with 16384 as one, so 255 × 16384 plus the rounding half fits
// easily in 32 bits.
constexpr uint32_t kWeightBits = 14;
constexpr uint32_t kWeightOne = 1u << kWeightBits;
constexpr uint32_t kWeightHalf = kWeightOne / 2;

// Clears the low bit, which rounds a non-negative value down to even: 7 becomes 6.
int EvenDown(int v) { return v & ~1; }
}  // namespace

PictureRect FourByThreeRect(int width, int height) {
  PictureRect rect;
  if (width <= 0 || height <= 0) return rect;
  const int64_t w = width;
  const int64_t h = height;
  // For 1000 × 600, 3000 > 2400, so the height limits: width 600 × 4 / 3 = 800, x = (1000 − 800) /
  // 2 = 100, y = 0.
  if (w * 3 <= h * 4) {
    rect.width = width;
    rect.height = static_cast<int>(w * 3 / 4);
  } else {
    rect.height = height;
    rect.width = static_cast<int>(h * 4 / 3);
  }
  rect.width = EvenDown(rect.width);
  rect.height = EvenDown(rect.height);
  rect.x = EvenDown((width - rect.width) / 2);
  rect.y = EvenDown((height - rect.height) / 2);
  return rect;
}

void PictureScaler::PlanAxis(int source, int target, std::vector<Span>& spans, std::vector<uint32_t>& weights) {
  spans.assign(static_cast<size_t>(target), Span{});
  weights.clear();
  // Output j covers [j * source, (j + 1) * source) and source pixel i covers
  // [i * target, (i + 1) * target), both in units of 1 / target of a source pixel.
  // Weights are differences of a floored running total, so they sum to exactly one.
  const uint64_t s = static_cast<uint64_t>(source);
  const uint64_t t = static_cast<uint64_t>(target);
  for (uint64_t j = 0; j < t; ++j) {
    const uint64_t from = j * s;
    const uint64_t to = from + s;
    Span& span = spans[j];
    span.first = static_cast<uint32_t>(from / t);
    span.weight_at = static_cast<uint32_t>(weights.size());
    uint64_t covered = 0;
    uint64_t given = 0;
    // For source 3 and target 2, output 0 covers [0, 3). Pixel 0 overlaps by 2 and pixel 1 by 1,
    // which gives running totals of 10922 and 16384, so the weights are 10922 and 5462.
    for (uint64_t i = span.first; i * t < to && i < s; ++i) {
      const uint64_t overlap = std::min(to, (i + 1) * t) - std::max(from, i * t);
      covered += overlap;
      const uint64_t total = covered * kWeightOne / s;
      weights.push_back(static_cast<uint32_t>(total - given));
      given = total;
      ++span.count;
    }
  }
}

void PictureScaler::Plan(int source_width, int source_height, int target_width, int target_height) {
  if (source_width == source_width_ && source_height == source_height_ && target_width == target_width_ &&
      target_height == target_height_) {
    return;
  }
  source_width_ = source_width;
  source_height_ = source_height;
  target_width_ = target_width;
  target_height_ = target_height;
  PlanAxis(source_width, target_width, columns_, column_weights_);
  PlanAxis(source_height, target_height, rows_, row_weights_);
}

template <int kChannels>
void PictureScaler::Run(const uint8_t* source, size_t source_stride_bytes, uint8_t* target,
                        size_t target_stride_bytes) {
  const size_t wide_bytes = static_cast<size_t>(target_width_) * kChannels;
  // The buffer holds source-height rows at the target width and is kept between calls, so it grows
  // only when the sizes do.
  wide_rows_.resize(wide_bytes * static_cast<size_t>(source_height_));
  // Across: every source row to the target width.
  for (int y = 0; y < source_height_; ++y) {
    const uint8_t* in = source + static_cast<size_t>(y) * source_stride_bytes;
    uint8_t* out = wide_rows_.data() + static_cast<size_t>(y) * wide_bytes;
    for (const Span& span : columns_) {
      const uint8_t* first = in + static_cast<size_t>(span.first) * kChannels;
      // With one source pixel under the output its weight is the whole, so the value is copied
      // without arithmetic.
      if (span.count == 1) {
        for (int c = 0; c < kChannels; ++c) out[c] = first[c];
      } else {
        const uint32_t* w = column_weights_.data() + span.weight_at;
        for (int c = 0; c < kChannels; ++c) {
          // Starting from half a unit makes the shift round to nearest instead of down.
          uint32_t sum = kWeightHalf;
          for (uint32_t k = 0; k < span.count; ++k) sum += first[k * kChannels + c] * w[k];
          out[c] = static_cast<uint8_t>(sum >> kWeightBits);
        }
      }
      out += kChannels;
    }
  }
  // Down: each target row from the scaled source rows under it.
  for (int y = 0; y < target_height_; ++y) {
    const Span& span = rows_[static_cast<size_t>(y)];
    uint8_t* out = target + static_cast<size_t>(y) * target_stride_bytes;
    // Source rows under one target row lie one after another in the buffer, wide_bytes apart, so k
    // steps by a whole row.
    const uint8_t* first = wide_rows_.data() + static_cast<size_t>(span.first) * wide_bytes;
    if (span.count == 1) {
      std::memcpy(out, first, wide_bytes);
      continue;
    }
    const uint32_t* w = row_weights_.data() + span.weight_at;
    for (size_t x = 0; x < wide_bytes; ++x) {
      uint32_t sum = kWeightHalf;
      for (uint32_t k = 0; k < span.count; ++k) sum += first[k * wide_bytes + x] * w[k];
      out[x] = static_cast<uint8_t>(sum >> kWeightBits);
    }
  }
}

void PictureScaler::Scale(const uint8_t* source, size_t source_stride, uint8_t* target, size_t target_stride) {
  Run<1>(source, source_stride, target, target_stride);
}

// Strides here count 32-bit pixels; Run takes them in bytes.
void PictureScaler::Scale(const uint32_t* source, size_t source_stride, uint32_t* target, size_t target_stride) {
  // Byte-wise averaging of each channel is independent of the byte order.
  Run<4>(reinterpret_cast<const uint8_t*>(source), source_stride * 4, reinterpret_cast<uint8_t*>(target),
         target_stride * 4);
}

}  // namespace tusk::platform
