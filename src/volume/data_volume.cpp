#include "volume/data_volume.h"

#include <algorithm>
#include <string>

#include "volume/volume_check.h"

namespace tusk::volume {

namespace {
constexpr const char* kOpenFailure[] = {"Can't find Tusk.Vol ...\r\n$", "\r\n$",
                                        "Restart your fucking computer ...\r\n$"};
constexpr const char* kBufferFailure[] = {"Fucking out of memory ...\r\n$", "\r\n$", "Restart this shit ...\r\n$"};
constexpr const char* kCloseFailure = "Close Volume Error ...\r\n$";

std::string EntryRange(int first, int last) {
  if (first == last) return "entry " + std::to_string(first) + " is";
  return "entries " + std::to_string(first) + " to " + std::to_string(last) + " are";
}

// What a file of `file_bytes` bytes lacks or has too much, as a note; empty when its
// length is the volume's.
std::string LengthNote(const std::string& path, uint64_t file_bytes) {
  if (file_bytes == kVolumeSize) return {};
  std::string note =
      path + ": " + std::to_string(file_bytes) + " bytes where the volume has " + std::to_string(kVolumeSize) + ": ";
  if (file_bytes > kVolumeSize) {
    return note + "the " + std::to_string(file_bytes - kVolumeSize) + " bytes past entry 17 are not used";
  }
  int first_missing = kEntryCount + 1;
  for (int entry = kEntryCount; entry >= 1 && Entry(entry).offset >= file_bytes; --entry) first_missing = entry;
  const int cut = first_missing - 1;  // the entry the file ends inside, if any
  const bool cut_inside = cut >= 1 && Entry(cut).offset + Entry(cut).size > file_bytes;
  if (cut_inside) {
    note += "entry " + std::to_string(cut) + " is cut short after " + std::to_string(file_bytes - Entry(cut).offset) +
            " of its " + std::to_string(Entry(cut).size) + " bytes";
    if (first_missing <= kEntryCount) note += " and ";
  }
  if (first_missing <= kEntryCount) note += EntryRange(first_missing, kEntryCount) + " missing";
  return note + "; the show plays on with what there is";
}

}  // namespace

bool OpenVolume(DataVolume& volume, machine::MemoryArena& arena, machine::Console& console, machine::FileService& files,
                const std::string& path) {
  volume.console = &console;
  volume.path = path;
  volume.noted_entries = 0;
  // The show only ever reads the volume, so a read-only file serves as well.
  int error = 0;
  volume.file = files.OpenForReading(path, error);
  if (volume.file == nullptr) {
    for (const char* text : kOpenFailure) console.PrintString(text);
    console.Note("cannot open " + path + ": " + machine::FileErrorText(error));
    return false;
  }
  volume.load_buffer = arena.AllocLow(kLoadBufferBytes);
  if (volume.load_buffer == nullptr) {
    for (const char* text : kBufferFailure) console.PrintString(text);
    return false;
  }
  volume.file_bytes = 0;
  if (volume.file->Size(volume.file_bytes)) {
    const std::string note = LengthNote(path, volume.file_bytes);
    if (!note.empty()) console.Note(note);
  }
  return true;
}

uint32_t LoadEntry(DataVolume& volume, int entry, std::span<uint8_t> destination) {
  if (!IsEntryNumber(entry) || volume.file == nullptr) return 0;
  const VolumeEntry& row = Entry(entry);
  volume.file->Seek(row.offset);
  const auto count = static_cast<uint32_t>(std::min<size_t>(row.size, destination.size()));
  const machine::ReadResult result = machine::FileRead(*volume.file, destination.data(), count);
  if (!result.ok) {
    NoteEntry(volume, entry, "read failed: " + machine::FileErrorText(result.error));
  } else if (result.bytes < count && uint64_t{row.offset} + count <= volume.file_bytes) {
    // The file held the whole entry when it was opened: it has been cut or replaced
    // since. What was read stays, as from any short volume.
    NoteEntry(volume, entry,
              "only " + std::to_string(result.bytes) + " of its " + std::to_string(count) +
                  " bytes could be read: the file is shorter than the " + std::to_string(volume.file_bytes) +
                  " bytes it had when it was opened");
  }
  if (KindOf(entry) == EntryKind::Palette) {
    // Intensities above 63 are used by their low 6 bits, as the VGA's DAC takes them;
    // the fault is said as tusk-vol check says it.
    const std::string fault = CheckPaletteBytes(destination.first(result.bytes));
    if (!fault.empty()) NoteEntry(volume, entry, fault);
  }
  return result.bytes;
}

void CloseVolume(DataVolume& volume, machine::Console& console) {
  if (volume.file == nullptr || !volume.file->Close()) console.PrintString(kCloseFailure);
  volume.file.reset();
}

void NoteEntry(DataVolume& volume, int entry, const std::string& text) {
  if (volume.console == nullptr || !IsEntryNumber(entry)) return;
  const uint32_t bit = 1u << entry;
  if ((volume.noted_entries & bit) != 0) return;
  volume.noted_entries |= bit;
  volume.console->Note(volume.path + ", entry " + std::to_string(entry) + ": " + text);
}

}  // namespace tusk::volume
