#pragma once
// Validation of a data volume against the compiled-in directory: the file's size, and
// whether each entry's bytes are what its kind needs (palette bytes 0..63, run-length
// streams well formed with L equal to the entry size and decoding to a whole picture,
// a sprite head that matches the entry's size). It reads only the bytes it is given.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "volume/volume_directory.h"

namespace tusk::volume {

// "run-length picture", "palette", "picture", "sprite image".
const char* KindName(EntryKind kind);

// The bytes of `entry` within `file`: fewer than its size, or none, where the file is short.
std::span<const uint8_t> EntryBytes(std::span<const uint8_t> file, int entry);

// Empty when `bytes` (the whole entry, or what there is of it) fit entry `entry`'s
// kind and size; otherwise the first fault, as a sentence without the entry number.
std::string CheckEntry(int entry, std::span<const uint8_t> bytes);

// Empty when every byte of a palette (or of what there is of one) is an intensity of
// 0..63; otherwise the first byte above, and how many there are, as CheckEntry says it.
std::string CheckPaletteBytes(std::span<const uint8_t> bytes);

// Every fault of the volume, each naming its entry where it has one; empty when good.
// `file_size` is the size of the whole file, `file` its first bytes (at least those
// up to the volume's size where the file is that long).
std::vector<std::string> CheckVolume(std::span<const uint8_t> file, uint64_t file_size);

}  // namespace tusk::volume
