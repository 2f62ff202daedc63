#pragma once
// The data volume: opened once at the start of the show, entries loaded whole by
// number into buffers the scenes own, closed at the end.
//
// Any file may stand in the volume's place: a short one loads what it holds, a long
// one loads the entries' bytes and nothing more. The show's own messages stay as they
// are; what is wrong with the file is said once, on standard error (Console::Note).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "machine/console.h"
#include "machine/file_read.h"
#include "machine/memory_arena.h"
#include "volume/volume_directory.h"

namespace tusk::volume {

struct DataVolume {
  std::unique_ptr<machine::ReadableFile> file;  // open from OpenVolume to CloseVolume
  uint8_t* load_buffer = nullptr;               // kLoadBufferBytes from the low pool
  // For notes about bad data: where they go, the file's name and length, and which
  // entries have had one already.
  const machine::Console* console = nullptr;
  std::string path;
  uint64_t file_bytes = 0;
  uint32_t noted_entries = 0;  // bit n for entry n
};

// Opens `path` (tusk.vol in the current directory by default) through `files` for
// reading and takes the load buffer. On failure writes the matching messages and returns false: the show
// must go no further. A file of another length than the volume's is opened all the
// same, with a note of what is missing or left over.
bool OpenVolume(DataVolume& volume, machine::MemoryArena& arena, machine::Console& console, machine::FileService& files,
                const std::string& path = kVolumeName);

// Copies entry `entry` (1..17) into destination and returns how many bytes it read:
// fewer than the entry's size where the file ends early, and never more than the
// destination holds. Bytes past those read keep their contents. Failures are not
// reported to the show; a failed read is noted. An entry number outside 1..17 reads
// nothing.
uint32_t LoadEntry(DataVolume& volume, int entry, std::span<uint8_t> destination);

// Closes the volume; writes the close-failure message if that fails.
void CloseVolume(DataVolume& volume, machine::Console& console);

// Notes `text` about entry `entry` unless that entry has had a note already.
void NoteEntry(DataVolume& volume, int entry, const std::string& text);

}  // namespace tusk::volume
