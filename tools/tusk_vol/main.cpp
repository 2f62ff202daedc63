// tusk-vol: lists, checks, unpacks and builds the show's data volumes.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/out_of_memory.h"
#include "platform/standard_streams.h"

namespace {

constexpr char kUsage[] =
    "usage: tusk-vol COMMAND ARGS...\n"
    "\n"
    "Inspects, checks, unpacks and builds tusk data volumes (tusk.vol: 17 entries at the\n"
    "offsets the program has compiled in).\n"
    "\n"
    "commands:\n"
    "  list FILE                     the directory and whether each entry fits its kind\n"
    "  check FILE                    validates a volume; status 1 on any fault\n"
    "  extract FILE DIR [--force]    pictures, sprite and palette swatches as PNG files,\n"
    "                                plus the manifest DIR/volume.txt\n"
    "  build DIR -o FILE [--force]   a volume from what extract writes\n"
    "\n"
    "tusk-vol COMMAND --help tells more about each. extract then build gives back the\n"
    "identical volume.\n"
    "\n"
    "Exit status: as each command says; 2 for a bad command line, 4 when what a command\n"
    "has to say cannot be written (standard output closed, a broken pipe, a full disk),\n"
    "5 when memory runs out.\n";

// Exit statuses shared by every command.
constexpr int kExitUsage = 2;
constexpr int kExitOutputLost = 4;

int RunCommand(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? kExitUsage : 0;
  }
  const std::string command = argv[1];
  const tusk::tools::Args args(argv + 2, argv + argc);
  if (command == "list") return tusk::tools::ListCommand(args);
  if (command == "check") return tusk::tools::CheckCommand(args);
  if (command == "extract") return tusk::tools::ExtractCommand(args);
  if (command == "build") return tusk::tools::BuildCommand(args);
  std::fprintf(stderr, "tusk-vol: unknown command \"%s\"\n\n%s", command.c_str(), kUsage);
  return kExitUsage;
}

// What a command printed must have reached standard output, or the run is no success:
// a listing or a check that nobody received is said to have failed.
int FinishOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int why = errno;
  if (flushed && std::ferror(stdout) == 0) return status;
  std::fprintf(stderr, "tusk-vol: cannot write to standard output (%s)\n",
               why != 0 ? std::strerror(why) : "a write failed");
  return status == 0 ? kExitOutputLost : status;
}

}  // namespace

int main(int argc, char** argv) {
  // No file the commands open may take the number of a standard stream started closed.
  tusk::platform::GuardStandardStreams();
  // A pipe whose reader has gone makes the write fail, and the status says so.
  std::signal(SIGPIPE, SIG_IGN);
  return tusk::platform::ReportingOutOfMemory("tusk-vol", [&] { return FinishOutput(RunCommand(argc, argv)); });
}
