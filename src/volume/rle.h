#pragma once
// Run-length pictures. A stream is a marker byte M, a u16 length L of the whole stream
// (header included), then items up to byte L: a byte other than M stands for itself,
// the three bytes M, V, C stand for C copies of V.

#include <cstdint>
#include <span>

#include "volume/data_volume.h"
#include "volume/entry_format.h"

namespace tusk::volume {

enum class RleStatus : uint8_t {
  Complete,        // the items ended exactly at byte L
  LengthTooSmall,  // L below 3
  RunPastLength,   // a run's bytes reach past L
  PastLoaded,      // the stream needs bytes past those loaded (or its header is cut)
  OutputFull,      // the stream decodes to more bytes than the destination holds
};

struct RleResult {
  RleStatus status = RleStatus::Complete;
  uint32_t written = 0;  // bytes written to the destination
};

const char* RleStatusText(RleStatus status);

// Decodes the stream at the start of `source` (the bytes loaded) into `destination`
// from its first byte on. Exact on well-formed streams; on a malformed one it stops
// without reading past `source` or writing past `destination`, and says why.
RleResult DecodeRle(std::span<const uint8_t> source, std::span<uint8_t> destination);

// Loads a run-length entry into the volume's load buffer and decodes it. A stream
// that is malformed, or that fills less than the destination, is noted.
RleResult LoadRlePicture(DataVolume& volume, int entry, std::span<uint8_t> destination);

}  // namespace tusk::volume
