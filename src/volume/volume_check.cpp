/*
 * Validates a volume file entry by entry against the compiled-in directory. CheckVolume reports a
 * wrong file size, then slices each entry out with EntryBytes, clipped where the file is short.
 * CheckEntry first demands the full directory size and then hands the bytes to the checker for the
 * entry's kind. Each checker returns an empty string for no fault or one sentence, which
 * CheckVolume prefixes with the entry number and kind name.
 */
#include "volume/volume_check.h"

#include <vector>

#include "volume/entry_format.h"
#include "volume/rle.h"

namespace tusk::volume {

namespace {

// The largest 6-bit VGA intensity; anything above cannot be a palette byte.
constexpr uint8_t kLargestIntensity = 63;
constexpr const char* kComponentNames[3] = {"red", "green", "blue"};

std::string PaletteFault(std::span<const uint8_t> bytes) {
  uint32_t bad = 0;
  std::string first;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] <= kLargestIntensity) continue;
    // Post-increment means only the first offending byte is described, while the scan still counts
    // all of them; byte 7, for example, is colour 2, green (7 / 3, 7 % 3).
    if (bad++ == 0) {
      first = "byte " + std::to_string(i) + " (colour " + std::to_string(i / 3) + ", " + kComponentNames[i % 3] +
              ") is " + std::to_string(bytes[i]) + ", above 63";
    }
  }
  if (bad == 0) return {};
  return bad == 1 ? first : first + " (" + std::to_string(bad) + " bytes above 63 in all)";
}

// Checks in order: the header's L must equal the entry size, then the stream must decode cleanly
// and yield exactly one picture's bytes.
std::string CheckRlePicture(std::span<const uint8_t> bytes, uint32_t entry_size) {
  if (bytes.size() < kRleHeaderBytes) return "too short for a run-length header";
  const uint32_t length = ReadRleHeader(bytes.data()).length;
  if (length != entry_size) {
    return "stream length L is " + std::to_string(length) + ", the entry is " + std::to_string(entry_size) + " bytes";
  }
  std::vector<uint8_t> picture(kPictureBytes);
  const RleResult decoded = DecodeRle(bytes, picture);
  if (decoded.status != RleStatus::Complete) {
    return std::string("malformed stream: ") + RleStatusText(decoded.status) + " (after " +
           std::to_string(decoded.written) + " bytes decoded)";
  }
  // A stream can end well formed yet fill less than a whole picture.
  if (decoded.written != kPictureBytes) {
    return "stream decodes to " + std::to_string(decoded.written) + " bytes, a picture is " +
           std::to_string(kPictureBytes);
  }
  return {};
}

std::string CheckSprite(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSpriteHeadBytes) return "too short for a sprite head";
  const auto [width, height] = ReadSpriteHead(bytes.data());
  if (width < 1 || height < 1) {
    return "sprite head gives " + std::to_string(width) + " x " + std::to_string(height) + ", both must be at least 1";
  }
  // Widened to 64 bits so the product cannot overflow; entry 8's 6549 bytes hold 6545 pixels, for
  // example 119 x 55.
  const int64_t pixels = static_cast<int64_t>(width) * height;
  // The earlier length check guarantees at least 4 bytes, so this subtraction cannot go negative.
  if (pixels != static_cast<int64_t>(bytes.size()) - 4) {
    return "sprite head gives " + std::to_string(width) + " x " + std::to_string(height) + " = " +
           std::to_string(pixels) + " pixels, the entry holds " + std::to_string(bytes.size() - 4);
  }
  return {};
}

}  // namespace

const char* KindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::RlePicture: return "run-length picture";
    case EntryKind::Palette: return "palette";
    case EntryKind::Picture: return "picture";
    case EntryKind::Sprite: return "sprite image";
  }
  // Reached only for a value outside the enum's four kinds.
  return "unknown";
}

// Clips the directory range to the file: in a 100000-byte file, entry 7 (offset 82891) gets 17109
// of its 64004 bytes.
std::span<const uint8_t> EntryBytes(std::span<const uint8_t> file, int entry) {
  if (!IsEntryNumber(entry)) return {};
  const VolumeEntry& row = Entry(entry);
  // An entry that starts at or past the file's end yields an empty span.
  if (row.offset >= file.size()) return {};
  const size_t available = file.size() - row.offset;
  return file.subspan(row.offset, available < row.size ? available : row.size);
}

std::string CheckPaletteBytes(std::span<const uint8_t> bytes) { return PaletteFault(bytes); }

std::string CheckEntry(int entry, std::span<const uint8_t> bytes) {
  if (!IsEntryNumber(entry)) return "no such entry";
  const VolumeEntry& row = Entry(entry);
  // The size is checked before the content, so a truncated entry reports how much is present
  // rather than content faults.
  if (bytes.size() != row.size) {
    return "only " + std::to_string(bytes.size()) + " of its " + std::to_string(row.size) + " bytes are present";
  }
  switch (KindOf(entry)) {
    case EntryKind::Palette: return PaletteFault(bytes);
    case EntryKind::Picture: return {};  // any 64004 bytes are a picture
    case EntryKind::RlePicture: return CheckRlePicture(bytes, row.size);
    case EntryKind::Sprite: return CheckSprite(bytes);
  }
  return "unknown kind";
}

// The file-size fault does not stop the per-entry checks; file_size is passed separately because
// `file` may be only a prefix.
std::vector<std::string> CheckVolume(std::span<const uint8_t> file, uint64_t file_size) {
  std::vector<std::string> faults;
  if (file_size != kVolumeSize) {
    faults.push_back("the file is " + std::to_string(file_size) + " bytes, a volume is " + std::to_string(kVolumeSize) +
                     (file_size > kVolumeSize
                          ? " (" + std::to_string(file_size - kVolumeSize) + " bytes past the last entry)"
                          : ""));
  }
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    const std::string fault = CheckEntry(entry, EntryBytes(file, entry));
    if (!fault.empty()) {
      faults.push_back("entry " + std::to_string(entry) + " (" + KindName(KindOf(entry)) + "): " + fault);
    }
  }
  return faults;
}

}  // namespace tusk::volume
