#pragma once
// Data volumes that are wrong in the ways people's files are: cut short, too long,
// or with run-length pictures that break the format's rules.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "volume/rle.h"

namespace tusk::hardening {

// How a run-length stream can be broken. Every broken stream is exactly as long as
// its directory entry, so the volume keeps its layout.
enum class RleFault : uint8_t {
  LengthBelowHeader,  // L = 2
  RunPastLength,      // the last run's count byte lies past L
  TooMuchOutput,      // decodes to more than the 64004 bytes of a picture
  LengthPastLoaded,   // L larger than the entry, so past the bytes loaded
  EndsEarly,          // well formed, but decodes to fewer bytes than a picture
};

inline constexpr RleFault kRleFaults[] = {RleFault::LengthBelowHeader, RleFault::RunPastLength, RleFault::TooMuchOutput,
                                          RleFault::LengthPastLoaded, RleFault::EndsEarly};
inline constexpr int kRleEntries[] = {1, 2, 13, 14, 17};

const char* FaultName(RleFault fault);
inline void PrintTo(RleFault fault, std::ostream* os) { *os << FaultName(fault); }
// A stream of exactly `size` bytes with the given fault.
std::vector<uint8_t> BrokenRleStream(RleFault fault, uint32_t size);
// What DecodeRle makes of that stream into a picture: its status and decoded bytes.
volume::RleResult BrokenRleOutcome(RleFault fault, uint32_t size);
// The test volume with every run-length entry broken the same way.
std::vector<uint8_t> VolumeWithBrokenRle(RleFault fault);

// The note the program writes for a run-length entry with that fault, after "tusk: ".
std::string BrokenRleNote(const std::string& path, int entry, RleFault fault);
// The note for a file of `file_bytes` bytes in the volume's place, after "tusk: ";
// empty for the volume's own length.
std::string LengthNote(const std::string& path, uint64_t file_bytes);

}  // namespace tusk::hardening
