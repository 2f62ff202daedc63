// Fuzz target: EncodeRle of any picture to any size asked.
//
// Input: bytes 0 and 1 the size asked (u16), byte 2 flags: bit 0 adds 65536 to the
// size (past any stream's length), bit 1 makes the picture a whole 64004 bytes from
// the rest taken as (value, count) runs; otherwise the rest is the picture itself.
//
// The encoding must be exact: a stream of exactly the size asked, its length field
// that size, that decodes to the picture and nothing more. It may fail only with the
// reason that holds: a size no stream can have, a picture whose shortest stream is
// larger than the size (and by how much), or a size that no stream of this marker
// reaches, which a model of every stream the format allows decides.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "volume/entry_format.h"
#include "volume/rle.h"
#include "volume/rle_encoder.h"

namespace {

namespace vol = tusk::volume;

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max() / 4;

// The fewest body bytes (header left out) of any stream that writes `data` with
// `marker`, for each remainder modulo 3. Each stretch of equal bytes is written as
// some literals (never of the marker) and runs of 1..255; empty runs of 3 bytes may
// stand anywhere, so every larger size of the same remainder is reached as well.
std::array<uint64_t, 3> FewestBodyBytes(std::span<const uint8_t> data, uint8_t marker) {
  std::array<uint64_t, 3> best = {0, kNever, kNever};
  size_t i = 0;
  while (i < data.size()) {
    const uint8_t value = data[i];
    size_t n = 1;
    while (i + n < data.size() && data[i + n] == value) ++n;
    i += n;
    std::array<uint64_t, 3> stretch = {kNever, kNever, kNever};
    const size_t most_literals = value == marker ? 0 : n;
    for (size_t literals = 0; literals <= most_literals; ++literals) {
      const uint64_t runs = (n - literals + 254) / 255;
      const uint64_t bytes = literals + 3 * runs;
      uint64_t& slot = stretch[literals % 3];
      if (bytes < slot) slot = bytes;
    }
    std::array<uint64_t, 3> next = {kNever, kNever, kNever};
    for (size_t a = 0; a < 3; ++a) {
      for (size_t b = 0; b < 3; ++b) {
        if (best[a] == kNever || stretch[b] == kNever) continue;
        uint64_t& slot = next[(a + b) % 3];
        if (best[a] + stretch[b] < slot) slot = best[a] + stretch[b];
      }
    }
    best = next;
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 3) return 0;
  const uint32_t asked = (input[0] | (uint32_t{input[1]} << 8)) + ((input[2] & 1u) != 0 ? 65536u : 0u);
  std::vector<uint8_t> data;
  if ((input[2] & 2u) != 0) {
    for (size_t at = 3; at + 1 < size && data.size() < vol::kPictureBytes; at += 2) {
      data.insert(data.end(), input[at + 1] + size_t{1}, input[at]);
    }
    data.resize(vol::kPictureBytes, data.empty() ? 0 : data.back());
  } else {
    data.assign(input + 3, input + size);
  }

  const vol::RleEncoding encoded = vol::EncodeRle(data, asked);
  const uint8_t marker = vol::ChooseRleMarker(data);
  Check(encoded.smallest_bytes == vol::SmallestRleSize(data, marker));
  const std::array<uint64_t, 3> fewest = FewestBodyBytes(data, marker);
  Check(encoded.smallest_bytes == vol::kRleHeaderBytes + std::min({fewest[0], fewest[1], fewest[2]}));

  if (asked < vol::kRleHeaderBytes || asked > 0xFFFF) {
    Check(!encoded.ok && encoded.stream.empty());
    Check(encoded.error == "a stream cannot be " + std::to_string(asked) + " bytes long (3 to 65535)");
    return 0;
  }
  if (encoded.smallest_bytes > asked) {
    Check(!encoded.ok && encoded.stream.empty());
    Check(encoded.error == "needs at least " + std::to_string(encoded.smallest_bytes) + " bytes, " +
                               std::to_string(encoded.smallest_bytes - asked) + " bytes over its " +
                               std::to_string(asked));
    return 0;
  }
  const uint64_t body = asked - vol::kRleHeaderBytes;
  if (fewest[body % 3] > body) {
    // No stream with this marker has this length.
    Check(!encoded.ok && encoded.stream.empty());
    Check(encoded.error == "cannot be padded to exactly " + std::to_string(asked) + " bytes");
    return 0;
  }
  Check(encoded.ok && encoded.error.empty());
  Check(encoded.stream.size() == asked);
  Check(encoded.stream[0] == marker);
  Check((encoded.stream[1] | (uint32_t{encoded.stream[2]} << 8)) == asked);
  // Decoded with room to spare: exactly the picture, and nothing after it.
  std::vector<uint8_t> decoded(data.size() + 1, 0);
  const vol::RleResult result = vol::DecodeRle(encoded.stream, decoded);
  Check(result.status == vol::RleStatus::Complete);
  Check(result.written == data.size());
  decoded.resize(data.size());
  Check(decoded == data);
  return 0;
}
