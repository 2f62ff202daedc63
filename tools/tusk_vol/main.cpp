// tusk-vol: lists, checks, unpacks and builds the show's data volumes.
#include <cstdio>
#include <cstring>

#include "commands.h"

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
    "identical volume.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  const tusk::tools::Args args(argv + 2, argv + argc);
  if (command == "list") return tusk::tools::ListCommand(args);
  if (command == "check") return tusk::tools::CheckCommand(args);
  if (command == "extract") return tusk::tools::ExtractCommand(args);
  if (command == "build") return tusk::tools::BuildCommand(args);
  std::fprintf(stderr, "tusk-vol: unknown command \"%s\"\n\n%s", command.c_str(), kUsage);
  return 2;
}
