// Fuzz target: any command line given to tusk-vol's commands, run in a folder of their
// own holding a sound volume (v.vol) and what extract makes of it (art/).
//
// Whatever the arguments (empty ones, options in any order, names of files that are
// folders and folders that are files), a command ends with one of tusk-vol's statuses
// (0, 1, 2, 4, 5) and never with an exception. The input is the arguments, separated
// by zero bytes, its first byte choosing the command; an argument holding '/' or naming
// ".." is dropped, so that nothing outside the folder is ever named.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "memory_file.h"
#include "volume/volume_check.h"

namespace {

namespace fs = std::filesystem;
using tusk::fuzz::Check;

std::string work_folder;

void RemoveWorkFolder() {
  std::error_code ec;
  fs::remove_all(work_folder, ec);
}

// The folder every run works in, made once (and taken away at the end): the seed
// volume and its extract.
void EnterWorkFolder() {
  if (!work_folder.empty()) return;
  work_folder = (fs::temp_directory_path() / "tusk-fuzz-commands-XXXXXX").string();
  Check(::mkdtemp(work_folder.data()) != nullptr);
  Check(::chdir(work_folder.c_str()) == 0);
  std::atexit(RemoveWorkFolder);
  fs::copy_file(TUSK_FUZZ_SEED_VOLUME, "v.vol");
  // What the commands say would only flood the fuzzer's log (which keeps its own stream).
  stdout = std::fopen("/dev/null", "w");
  stderr = std::fopen("/dev/null", "w");
  Check(stdout != nullptr && stderr != nullptr);
  Check(tusk::tools::ExtractCommand({"v.vol", "art"}) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  EnterWorkFolder();
  using Command = int (*)(const tusk::tools::Args&);
  constexpr Command kCommands[] = {tusk::tools::ListCommand, tusk::tools::CheckCommand, tusk::tools::ExtractCommand,
                                   tusk::tools::BuildCommand, tusk::tools::ImportCommand};
  const Command command = kCommands[data[0] % 5];
  tusk::tools::Args args;
  std::string arg;
  for (size_t i = 1; i <= size; ++i) {
    if (i < size && data[i] != 0) {
      arg += static_cast<char>(data[i]);
      continue;
    }
    if (arg.find('/') == std::string::npos && arg != ".." && args.size() < 8) args.push_back(arg);
    arg.clear();
  }
  int status = -1;
  try {
    status = command(args);
  } catch (...) {
    std::abort();  // no exception may end a command
  }
  std::fflush(stdout);
  Check(status == 0 || status == 1 || status == 2 || status == 4 || status == 5);
  return 0;
}
