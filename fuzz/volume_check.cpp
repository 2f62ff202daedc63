// Fuzz target: any bytes as a volume file, through what tusk-vol check and list do:
// the file read as the tool reads it, CheckVolume over it, and CheckEntry over each
// entry's bytes.
//
// The read must keep exactly the file's first bytes (up to a volume's size) and its
// whole size; each entry's bytes must be the file's bytes at the entry's offset, as
// many as the file has; CheckVolume must report one fault for the size exactly when
// the size is wrong, then exactly the entries CheckEntry faults, in order, each
// naming its entry. A whole picture entry always fits, a whole palette exactly when
// every byte is 0..63, a short entry never.
#include "volume/volume_check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "memory_file.h"
#include "volume_files.h"

namespace {

namespace vol = tusk::volume;
using tusk::fuzz::Check;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tusk::fuzz::MemoryFile input(data, size);
  std::vector<uint8_t> file;
  uint64_t file_size = 0;
  std::string error;
  Check(tusk::tools::ReadVolumeFile(input.Path(), file, file_size, error));
  Check(file_size == size);
  Check(file.size() == std::min<size_t>(size, vol::kVolumeSize));
  Check(std::equal(file.begin(), file.end(), data));

  const std::vector<std::string> faults = vol::CheckVolume(file, file_size);
  size_t next = 0;
  if (size != vol::kVolumeSize) {
    Check(!faults.empty() && StartsWith(faults[0], "the file is " + std::to_string(size) + " bytes"));
    next = 1;
  }
  for (int entry = 1; entry <= vol::kEntryCount; ++entry) {
    const vol::VolumeEntry& row = vol::Entry(entry);
    const std::span<const uint8_t> bytes = vol::EntryBytes(file, entry);
    const size_t available = row.offset >= size ? 0 : std::min<size_t>(row.size, size - row.offset);
    Check(bytes.size() == available);
    Check(available == 0 || bytes.data() == file.data() + row.offset);

    // What list prints in its last column.
    const std::string fault = vol::CheckEntry(entry, bytes);
    if (available != row.size) Check(!fault.empty());
    if (available == row.size && vol::KindOf(entry) == vol::EntryKind::Picture) Check(fault.empty());
    if (available == row.size && vol::KindOf(entry) == vol::EntryKind::Palette) {
      Check(fault.empty() == std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b <= 63; }));
    }
    if (fault.empty()) continue;
    Check(next < faults.size());
    Check(faults[next] == "entry " + std::to_string(entry) + " (" + vol::KindName(vol::KindOf(entry)) + "): " + fault);
    ++next;
  }
  Check(next == faults.size());
  return 0;
}
