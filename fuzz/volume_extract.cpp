// Fuzz target: any bytes as a volume file, through tusk-vol extract into a fresh
// temporary directory, then tusk-vol build from that directory.
//
// Only files that pass the check go on, as extract refuses any other: each must be
// unpacked, and build must give back the identical bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "memory_file.h"
#include "volume/volume_check.h"
#include "volume_files.h"

namespace {

namespace fs = std::filesystem;
namespace vol = tusk::volume;
using tusk::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tusk::fuzz::MemoryFile input(data, size);
  const bool sound = vol::CheckVolume({data, size}, size).empty();
  // Extract refuses these (tests/tools cover how); its message per input would only
  // flood the fuzzer's log.
  if (!sound) return 0;

  std::string dir = (fs::temp_directory_path() / "tusk-fuzz-extract-XXXXXX").string();
  Check(::mkdtemp(dir.data()) != nullptr);
  const fs::path unpacked = fs::path(dir) / "unpacked";
  const fs::path rebuilt = fs::path(dir) / "rebuilt.vol";
  Check(tusk::tools::ExtractCommand({input.Path(), unpacked.string()}) == 0);
  Check(tusk::tools::BuildCommand({unpacked.string(), "-o", rebuilt.string()}) == 0);
  std::vector<uint8_t> bytes;
  uint64_t rebuilt_size = 0;
  std::string error;
  Check(tusk::tools::ReadVolumeFile(rebuilt, bytes, rebuilt_size, error));
  Check(rebuilt_size == size && bytes == std::vector<uint8_t>(data, data + size));
  std::error_code ec;
  fs::remove_all(dir, ec);
  Check(!ec);
  return 0;
}
