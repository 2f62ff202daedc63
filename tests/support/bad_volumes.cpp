/*
 * Builds broken run-length pictures and volume files of the wrong length, together with the
 * decoder outcome and the exact note the program should write for each. BrokenRleStream shapes a
 * stream of a given size with one fault. BrokenRleOutcome and BrokenRleNote predict what decoding
 * that stream gives and how it is reported. VolumeWithBrokenRle writes the stream over every
 * run-length entry of the test volume, and LengthNote predicts the note for a file whose length
 * differs from the volume's.
 */
#include "support/bad_volumes.h"

#include "support/test_support.h"
#include "volume/volume_directory.h"

namespace tusk::hardening {

namespace {
// The marker starts the header and every run; any other byte is a literal.
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kLiteral = 0x01;
}  // namespace

const char* FaultName(RleFault fault) {
  switch (fault) {
    case RleFault::LengthBelowHeader: return "LengthBelowHeader";
    case RleFault::RunPastLength: return "RunPastLength";
    case RleFault::TooMuchOutput: return "TooMuchOutput";
    case RleFault::LengthPastLoaded: return "LengthPastLoaded";
    case RleFault::EndsEarly: return "EndsEarly";
  }
  return "?";
}

// The result is a 3-byte header (marker, then the length L low byte first) followed by a body of
// size - 3 bytes, so it is exactly size bytes. The size must be at least 5, and at least 759 for
// TooMuchOutput to hold its 252 runs. For example, LengthBelowHeader with size 10 gives FF 02 00
// and seven literals.
std::vector<uint8_t> BrokenRleStream(RleFault fault, uint32_t size) {
  uint32_t length = size;
  std::vector<uint8_t> body;
  switch (fault) {
    case RleFault::LengthBelowHeader:
      length = 2;
      body.assign(size - 3, kLiteral);
      break;
    case RleFault::RunPastLength:
      // Literals, then a run whose count byte would be the first byte past L.
      body.assign(size - 5, kLiteral);
      body.push_back(kMarker);
      // The run's value byte sits at offset L - 1, so its count byte would fall at offset L.
      body.push_back(0x22);
      break;
    case RleFault::TooMuchOutput: {
      // 252 runs of 255 make 64260 bytes; empty runs and literals make up the length.
      body.assign((size - 3) % 3, kLiteral);
      for (int i = 0; i < 252; ++i) body.insert(body.end(), {kMarker, 0x33, 255});
      while (body.size() < size - 3) body.insert(body.end(), {kMarker, 0x00, 0x00});
      break;
    }
    case RleFault::LengthPastLoaded:
      // 0xFFFF is larger than the entry, so decoding runs out of loaded bytes after the size - 3
      // literals.
      length = 0xFFFF;
      body.assign(size - 3, kLiteral);
      break;
    case RleFault::EndsEarly: body.assign(size - 3, kLiteral); break;
  }
  body.insert(body.begin(), {kMarker, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)});
  return body;
}

volume::RleResult BrokenRleOutcome(RleFault fault, uint32_t size) {
  switch (fault) {
    case RleFault::LengthBelowHeader: return {volume::RleStatus::LengthTooSmall, 0};
    // The size - 5 literals are written before the broken run is met. In the OutputFull case,
    // decoding stops at a full picture.
    case RleFault::RunPastLength: return {volume::RleStatus::RunPastLength, size - 5};
    case RleFault::TooMuchOutput: return {volume::RleStatus::OutputFull, volume::kPictureBytes};
    case RleFault::LengthPastLoaded: return {volume::RleStatus::PastLoaded, size - 3};
    case RleFault::EndsEarly: return {volume::RleStatus::Complete, size - 3};
  }
  return {};
}

std::vector<uint8_t> VolumeWithBrokenRle(RleFault fault) {
  std::vector<uint8_t> file = testing::BuildTestVolume();
  // Each stream is as long as the entry it overwrites, so every other entry keeps its offset.
  for (const int entry : kRleEntries) {
    const volume::VolumeEntry& row = volume::Entry(entry);
    const std::vector<uint8_t> stream = BrokenRleStream(fault, row.size);
    std::copy(stream.begin(), stream.end(), file.begin() + row.offset);
  }
  return file;
}

std::string BrokenRleNote(const std::string& path, int entry, RleFault fault) {
  const uint32_t size = volume::Entry(entry).size;
  const volume::RleResult outcome = BrokenRleOutcome(fault, size);
  std::string why;
  switch (fault) {
    case RleFault::LengthBelowHeader: why = "stream length below its 3-byte header"; break;
    case RleFault::RunPastLength: why = "a run reaches past the stream length"; break;
    case RleFault::TooMuchOutput: why = "the stream decodes to more bytes than the picture holds"; break;
    case RleFault::LengthPastLoaded: why = "the stream reaches past the bytes loaded"; break;
    case RleFault::EndsEarly: why = "the stream ends early"; break;
  }
  // The decoded count is taken from BrokenRleOutcome, so the note and the decoder outcome agree.
  return path + ", entry " + std::to_string(entry) + ": bad run-length picture: " + why + "; " +
         std::to_string(outcome.written) + " of 64004 picture bytes decoded";
}

std::string LengthNote(const std::string& path, uint64_t file_bytes) {
  if (file_bytes == volume::kVolumeSize) return {};
  const std::string head = path + ": " + std::to_string(file_bytes) + " bytes where the volume has 310773: ";
  if (file_bytes > volume::kVolumeSize) {
    return head + "the " + std::to_string(file_bytes - volume::kVolumeSize) + " bytes past entry 17 are not used";
  }
  std::string what;
  int next = 1;  // the first entry that does not lie wholly inside the file
  while (next <= volume::kEntryCount && volume::Entry(next).offset + volume::Entry(next).size <= file_bytes) ++next;
  if (volume::Entry(next).offset < file_bytes) {
    what = "entry " + std::to_string(next) + " is cut short after " +
           std::to_string(file_bytes - volume::Entry(next).offset) + " of its " +
           std::to_string(volume::Entry(next).size) + " bytes";
    // If the file ends inside the last entry, next passes kEntryCount and no missing clause
    // follows.
    ++next;
    if (next <= volume::kEntryCount) what += " and ";
  }
  if (next == volume::kEntryCount) what += "entry 17 is missing";
  if (next < volume::kEntryCount) what += "entries " + std::to_string(next) + " to 17 are missing";
  return head + what + "; the show plays on with what there is";
}

}  // namespace tusk::hardening
