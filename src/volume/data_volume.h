#pragma once
// The data volume: opened once at the start of the show, entries loaded whole by
// number into buffers the scenes own, closed at the end.

#include <cstdint>
#include <span>
#include <string>

#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/memory_arena.h"
#include "volume/volume_directory.h"

namespace tusk::volume {

struct DataVolume {
  platform::FileHandle handle;
  uint8_t* load_buffer = nullptr;  // kLoadBufferBytes from the low pool
};

// Opens `path` (tusk.vol in the current directory by default) for reading and takes the
// load buffer. On failure writes the matching messages and returns false: the show
// must go no further.
bool OpenVolume(DataVolume& volume, platform::MemoryArena& arena, platform::Console& console,
                const std::string& path = kVolumeName);

// Copies entry `entry` (1..17) into destination and returns how many bytes it read:
// fewer than the entry's size where the file ends early, and never more than the
// destination holds. Bytes past those read keep their contents. Failures are not
// reported; an entry number outside 1..17 reads nothing.
uint32_t LoadEntry(const DataVolume& volume, int entry, std::span<uint8_t> destination);

// Closes the volume; writes the close-failure message if that fails.
void CloseVolume(DataVolume& volume, platform::Console& console);

}  // namespace tusk::volume
