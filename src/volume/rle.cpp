/*
 * Decodes run-length pictures. DecodeRle walks the items while checking three limits: the header
 * length L, the bytes actually loaded, and the room in the destination. It stops with a status
 * naming the first limit it hits. LoadRlePicture loads an entry into the volume's load buffer,
 * decodes it, and notes a fault only when the entry was read whole.
 */
#include "volume/rle.h"

#include <cstring>
#include <string>

namespace tusk::volume {

const char* RleStatusText(RleStatus status) {
  switch (status) {
    case RleStatus::Complete: return "complete";
    case RleStatus::LengthTooSmall: return "stream length below its 3-byte header";
    case RleStatus::RunPastLength: return "a run reaches past the stream length";
    case RleStatus::PastLoaded: return "the stream reaches past the bytes loaded";
    case RleStatus::OutputFull: return "the stream decodes to more bytes than the picture holds";
  }
  return "unknown";
}

RleResult DecodeRle(std::span<const uint8_t> source, std::span<uint8_t> destination) {
  RleResult result;
  if (source.size() < kRleHeaderBytes) return {RleStatus::PastLoaded, 0};
  const RleHeader header = ReadRleHeader(source.data());
  const uint8_t marker = header.marker;
  const uint32_t length = header.length;
  if (length < kRleHeaderBytes) return {RleStatus::LengthTooSmall, 0};
  // end is the smaller of L and the loaded size. For example, L of 1000 with 600 bytes loaded
  // stops at byte 600 with PastLoaded.
  const size_t end = length <= source.size() ? length : source.size();
  const uint8_t* in = source.data();
  uint8_t* out = destination.data();
  const size_t room = destination.size();
  size_t consumed = kRleHeaderBytes;
  size_t written = 0;
  // Testing with != is enough: consumed starts at 3, which is at most L, grows by 1 or 3, and each
  // run is checked against L before it is read.
  while (consumed != length) {
    if (consumed >= end) return {RleStatus::PastLoaded, static_cast<uint32_t>(written)};
    const uint8_t b = in[consumed++];
    if (b != marker) {
      if (written == room) return {RleStatus::OutputFull, static_cast<uint32_t>(written)};
      out[written++] = b;
      continue;
    }
    // A marker in the last one or two bytes before L has no room for its value and count.
    if (consumed + 2 > length) return {RleStatus::RunPastLength, static_cast<uint32_t>(written)};
    if (consumed + 2 > end) return {RleStatus::PastLoaded, static_cast<uint32_t>(written)};
    const uint8_t value = in[consumed];
    const uint8_t count = in[consumed + 1];
    consumed += 2;
    // memset must not be handed the null pointer of an empty destination, even for
    // no bytes at all.
    const size_t fill = count <= room - written ? count : room - written;
    if (fill != 0) std::memset(out + written, value, fill);
    written += fill;
    if (fill != count) return {RleStatus::OutputFull, static_cast<uint32_t>(written)};
  }
  result.written = static_cast<uint32_t>(written);
  return result;
}

RleResult LoadRlePicture(DataVolume& volume, int entry, std::span<uint8_t> destination) {
  if (volume.load_buffer == nullptr || !IsEntryNumber(entry)) return {RleStatus::PastLoaded, 0};
  const uint32_t loaded = LoadEntry(volume, entry, {volume.load_buffer, kLoadBufferBytes});
  const RleResult result = DecodeRle({volume.load_buffer, loaded}, destination);
  // An entry the file cuts short has had its note when the volume was opened.
  const bool whole = loaded == Entry(entry).size;
  // A whole entry that decodes completely but fills less than the destination is noted as well.
  if (whole && (result.status != RleStatus::Complete || result.written < destination.size())) {
    std::string note = "bad run-length picture: ";
    note += result.status != RleStatus::Complete ? RleStatusText(result.status) : "the stream ends early";
    note +=
        "; " + std::to_string(result.written) + " of " + std::to_string(destination.size()) + " picture bytes decoded";
    NoteEntry(volume, entry, note);
  }
  return result;
}

}  // namespace tusk::volume
