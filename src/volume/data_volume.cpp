#include "volume/data_volume.h"

#include <algorithm>

namespace tusk::volume {

namespace {
constexpr const char* kOpenFailure[] = {"Can't find Tusk.Vol ...\r\n$", "\r\n$",
                                        "Restart your fucking computer ...\r\n$"};
constexpr const char* kBufferFailure[] = {"Fucking out of memory ...\r\n$", "\r\n$", "Restart this shit ...\r\n$"};
constexpr const char* kCloseFailure = "Close Volume Error ...\r\n$";
}  // namespace

bool OpenVolume(DataVolume& volume, platform::MemoryArena& arena, platform::Console& console,
                const std::string& path) {
  // The show only ever reads the volume, so a read-only file serves as well.
  volume.handle = platform::OpenFileForReading(path.c_str());
  if (!volume.handle.Valid()) {
    for (const char* text : kOpenFailure) console.PrintString(text);
    return false;
  }
  volume.load_buffer = arena.AllocLow(kLoadBufferBytes);
  if (volume.load_buffer == nullptr) {
    for (const char* text : kBufferFailure) console.PrintString(text);
    return false;
  }
  return true;
}

uint32_t LoadEntry(const DataVolume& volume, int entry, std::span<uint8_t> destination) {
  if (!IsEntryNumber(entry)) return 0;
  const VolumeEntry& row = Entry(entry);
  platform::SeekFile(volume.handle, row.offset);
  const auto count = static_cast<uint32_t>(std::min<size_t>(row.size, destination.size()));
  return platform::FileRead(volume.handle, destination.data(), count).bytes;
}

void CloseVolume(DataVolume& volume, platform::Console& console) {
  if (!platform::CloseFile(volume.handle)) console.PrintString(kCloseFailure);
}

}  // namespace tusk::volume
