#pragma once
// Writes pictures in the run-length form that DecodeRle reads, padded to an exact
// stream length: the volume's directory fixes every run-length entry's size, so a
// stream must end exactly there.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tusk::volume {

// The byte value that occurs least often in `data` (the lowest such value on ties):
// every occurrence of the marker costs a 3-byte run, so the rarest value is cheapest.
uint8_t ChooseRleMarker(std::span<const uint8_t> data);

// The length of the shortest stream (header included) that writes `data` with `marker`.
uint32_t SmallestRleSize(std::span<const uint8_t> data, uint8_t marker);

struct RleEncoding {
  bool ok = false;
  std::vector<uint8_t> stream;  // exactly the size asked for when ok
  uint32_t smallest_bytes = 0;  // the shortest stream the data can be written in
  std::string error;            // why it failed, when not ok
};

// Encodes `data` into a stream of exactly `size_bytes` bytes (L = size_bytes). The
// shortest encoding is padded where it comes out smaller: first by writing a few
// pixels of a run as literals, or lone literals as runs, to fix the remainder modulo
// 3, then with empty runs (M, 0, 0) at the end. Fails when even the shortest stream is
// larger than `size_bytes` (error says by how many bytes), when `size_bytes` is not a
// possible stream length (below 3, above 65535), or when the remainder cannot be fixed.
RleEncoding EncodeRle(std::span<const uint8_t> data, uint32_t size_bytes);

}  // namespace tusk::volume
