// tusk-vol list and check: what a volume holds, and whether it is undamaged.
#include <cstdio>

#include "commands.h"
#include "volume/volume_builder.h"
#include "volume/volume_check.h"
#include "volume_files.h"

namespace tusk::tools {

namespace {

constexpr char kListAbout[] =
    "Lists the volume's directory: for each of the 17 entries its kind, offset, size and name, and whether the "
    "file's bytes there fit that kind (see tusk-vol check). Exit status 0 when the file could be read, 1 otherwise.";

constexpr char kCheckAbout[] =
    "Checks that FILE is an undamaged data volume: 310773 bytes; every palette byte 0..63; every run-length stream "
    "well "
    "formed, its length L equal to the entry's size, and decoding to exactly 64004 bytes; the sprite's head "
    "consistent with its size. Prints every fault found. Exit status 0 for an undamaged volume, 1 otherwise.";

// The start both commands share: the command line (one volume FILE), then the file
// read. Returns the status to end with, or -1 when `file` holds the volume's bytes.
int ReadVolumeArgument(const std::string& command, const char* about, const Args& args, std::string& path,
                       std::vector<uint8_t>& file, uint64_t& file_size) {
  bool help = false;
  app::CommandLine line("tusk-vol " + command, "FILE", about);
  line.Positional("FILE", "a volume file", "the volume to read", path);
  line.Flag("-h,--help", help, "show this help and exit");
  int status = 0;
  // ParseCommand returns false when the run should end here, such as on a help request or a bad
  // command line; `status` then holds the exit code to pass back.
  if (!ParseCommand(line, command, args, help, status, {{"FILE", &path}})) return status;
  std::string error;
  if (!ReadVolumeFile(path, file, file_size, error)) {
    std::fprintf(stderr, "tusk-vol: %s\n", error.c_str());
    return 1;
  }
  // -1 can never be an exit status, so callers treat any value of 0 or more as "stop and return
  // this".
  return -1;
}

}  // namespace

// Prints a one-line size summary, a header, then one row per directory entry, numbered from 1 to
// kEntryCount inclusive.
int ListCommand(const Args& args) {
  std::string path;
  std::vector<uint8_t> file;
  uint64_t file_size = 0;
  if (const int status = ReadVolumeArgument("list", kListAbout, args, path, file, file_size); status >= 0)
    return status;
  // The file's real size is printed next to the expected kVolumeSize, so a truncated or padded
  // file shows up before any row does.
  std::printf("%s: %llu bytes (a volume is %u)\n", path.c_str(), static_cast<unsigned long long>(file_size),
              volume::kVolumeSize);
  std::printf("%5s  %-18s  %6s  %5s  %-16s  %s\n", "entry", "kind", "offset", "size", "name", "fits");
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    const volume::VolumeEntry& row = volume::Entry(entry);
    // CheckEntry returns an empty string when the entry's bytes fit its kind, and otherwise a
    // description of the fault.
    const std::string fault = volume::CheckEntry(entry, volume::EntryBytes(file, entry));
    std::printf("%5d  %-18s  %6u  %5u  %-16s  %s\n", entry, volume::KindName(volume::KindOf(entry)), row.offset,
                row.size, volume::EntryName(entry), fault.empty() ? "yes" : ("no: " + fault).c_str());
  }
  // Entries that do not fit still give status 0; only the read decides the status.
  return 0;
}

int CheckCommand(const Args& args) {
  std::string path;
  std::vector<uint8_t> file;
  uint64_t file_size = 0;
  if (const int status = ReadVolumeArgument("check", kCheckAbout, args, path, file, file_size); status >= 0)
    return status;
  // The whole file and its size go to CheckVolume, which gathers every fault rather than stopping
  // at the first.
  const std::vector<std::string> faults = volume::CheckVolume(file, file_size);
  if (faults.empty()) {
    std::printf("%s: an undamaged volume of %d entries, %u bytes\n", path.c_str(), volume::kEntryCount,
                volume::kVolumeSize);
    return 0;
  }
  for (const std::string& fault : faults) std::printf("%s: %s\n", path.c_str(), fault.c_str());
  // The count closes the report, with "fault" for exactly 1 and "faults" for 2 or more.
  std::printf("%s: %zu fault%s\n", path.c_str(), faults.size(), faults.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace tusk::tools
