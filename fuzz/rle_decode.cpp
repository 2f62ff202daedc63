// Fuzz target: DecodeRle over any bytes into a destination of any size.
//
// Input: byte 0 chooses the destination size (below 0x80: that many bytes; otherwise a
// whole 64004-byte picture), the rest is the loaded stream. The result must match a
// byte-by-byte model of the format, and no byte past the decoded ones may change.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "volume/rle.h"

namespace {

using tusk::volume::RleStatus;

constexpr uint8_t kCanary = 0xA5;

struct Model {
  RleStatus status = RleStatus::Complete;
  std::vector<uint8_t> out;
};

// The format as written down, one item and one output byte at a time.
Model Reference(std::span<const uint8_t> source, size_t room) {
  Model m;
  if (source.size() < 3) return {RleStatus::PastLoaded, {}};
  const uint8_t marker = source[0];
  const size_t length = source[1] | (static_cast<size_t>(source[2]) << 8);
  if (length < 3) return {RleStatus::LengthTooSmall, {}};
  size_t at = 3;
  while (at != length) {
    if (at >= source.size()) return {RleStatus::PastLoaded, m.out};
    const uint8_t b = source[at++];
    if (b != marker) {
      if (m.out.size() == room) return {RleStatus::OutputFull, m.out};
      m.out.push_back(b);
      continue;
    }
    if (at + 2 > length) return {RleStatus::RunPastLength, m.out};
    if (at + 2 > source.size()) return {RleStatus::PastLoaded, m.out};
    const uint8_t value = source[at];
    const uint8_t count = source[at + 1];
    at += 2;
    for (int i = 0; i < count; ++i) {
      if (m.out.size() == room) return {RleStatus::OutputFull, m.out};
      m.out.push_back(value);
    }
  }
  return m;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t room = data[0] < 0x80 ? data[0] : tusk::volume::kPictureBytes;
  const std::span<const uint8_t> source(data + 1, size - 1);
  // Exactly `room` bytes (none at all for 0), so a sanitizer sees any write past it.
  std::unique_ptr<uint8_t[]> destination(room != 0 ? new uint8_t[room] : nullptr);
  for (size_t i = 0; i < room; ++i) destination[i] = kCanary;

  const tusk::volume::RleResult result = tusk::volume::DecodeRle(source, {destination.get(), room});
  const Model expected = Reference(source, room);

  Check(result.status == expected.status);
  Check(result.written == expected.out.size());
  Check(result.written <= room);
  for (size_t i = 0; i < expected.out.size(); ++i) Check(destination[i] == expected.out[i]);
  for (size_t i = expected.out.size(); i < room; ++i) Check(destination[i] == kCanary);
  return 0;
}
