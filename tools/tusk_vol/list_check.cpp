// tusk-vol list and check: what a volume holds, and whether it is sound.
#include <cstdio>

#include "commands.h"
#include "volume/volume_builder.h"
#include "volume/volume_check.h"
#include "volume_files.h"

namespace tusk::tools {

namespace {

constexpr char kListHelp[] =
    "usage: tusk-vol list FILE\n"
    "\n"
    "Lists the volume's directory: for each of the 17 entries its kind, offset, size and\n"
    "name, and whether the file's bytes there fit that kind (see tusk-vol check).\n"
    "Exit status 0 when the file could be read, 1 otherwise.\n";

constexpr char kCheckHelp[] =
    "usage: tusk-vol check FILE\n"
    "\n"
    "Checks that FILE is a sound data volume: 310773 bytes; every palette byte 0..63;\n"
    "every run-length stream well formed, its length L equal to the entry's size, and\n"
    "decoding to exactly 64004 bytes; the sprite's head consistent with its size.\n"
    "Prints every fault found. Exit status 0 for a sound volume, 1 otherwise.\n";

bool WantsHelp(const Args& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace

namespace {

// The start both commands share: help, the one FILE argument, the file read. Returns
// the status to end with, or -1 when `file` holds the volume's bytes.
int ReadVolumeArgument(const Args& args, const char* help, std::vector<uint8_t>& file, uint64_t& file_size) {
  if (WantsHelp(args)) {
    std::fputs(help, stdout);
    return 0;
  }
  if (args.size() != 1) {
    std::fputs(help, stderr);
    return 2;
  }
  std::string error;
  if (!ReadVolumeFile(args[0], file, file_size, error)) {
    std::fprintf(stderr, "tusk-vol: %s\n", error.c_str());
    return 1;
  }
  return -1;
}

}  // namespace

int ListCommand(const Args& args) {
  std::vector<uint8_t> file;
  uint64_t file_size = 0;
  if (const int status = ReadVolumeArgument(args, kListHelp, file, file_size); status >= 0) return status;
  std::printf("%s: %llu bytes (a volume is %u)\n", args[0].c_str(), static_cast<unsigned long long>(file_size),
              volume::kVolumeSize);
  std::printf("%5s  %-18s  %6s  %5s  %-16s  %s\n", "entry", "kind", "offset", "size", "name", "fits");
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    const volume::VolumeEntry& row = volume::Entry(entry);
    const std::string fault = volume::CheckEntry(entry, volume::EntryBytes(file, entry));
    std::printf("%5d  %-18s  %6u  %5u  %-16s  %s\n", entry, volume::KindName(volume::KindOf(entry)), row.offset,
                row.size, volume::EntryName(entry), fault.empty() ? "yes" : ("no: " + fault).c_str());
  }
  return 0;
}

int CheckCommand(const Args& args) {
  std::vector<uint8_t> file;
  uint64_t file_size = 0;
  if (const int status = ReadVolumeArgument(args, kCheckHelp, file, file_size); status >= 0) return status;
  const std::vector<std::string> faults = volume::CheckVolume(file, file_size);
  if (faults.empty()) {
    std::printf("%s: a sound volume of %d entries, %u bytes\n", args[0].c_str(), volume::kEntryCount,
                volume::kVolumeSize);
    return 0;
  }
  for (const std::string& fault : faults) std::printf("%s: %s\n", args[0].c_str(), fault.c_str());
  std::printf("%s: %zu fault%s\n", args[0].c_str(), faults.size(), faults.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace tusk::tools
