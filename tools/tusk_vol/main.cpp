// tusk-vol: lists, checks, unpacks and builds the show's data volumes, and imports images into them.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "commands.h"
#include "platform/os/out_of_memory.h"
#include "platform/os/standard_streams.h"

namespace {

struct Command {
  const char* name;
  const char* arguments;
  const char* summary;
  int (*run)(const tusk::tools::Args& args);
};

constexpr Command kCommands[] = {
    {"list", "FILE", "the directory and whether each entry fits its kind", tusk::tools::ListCommand},
    {"check", "FILE", "validates a volume; status 1 on any fault", tusk::tools::CheckCommand},
    {"extract", "FILE DIR [--force]",
     "pictures, sprite and palette swatches as PNG files, plus the manifest DIR/volume.txt",
     tusk::tools::ExtractCommand},
    {"build", "DIR -o FILE [--force] [--palette-from-pictures]", "a volume from what extract writes",
     tusk::tools::BuildCommand},
    {"import", "IMAGE ENTRY DIR [--crop]",
     "a PNG, JPEG, BMP or PCX image made into a picture or the sprite of DIR, its palette with it",
     tusk::tools::ImportCommand},
};

std::string Usage() {
  std::string text =
      "Usage: tusk-vol COMMAND ARGS...\n"
      "Inspects, checks, unpacks and builds tusk data volumes (tusk.vol: 17 entries at the\n"
      "offsets the program has compiled in), and makes images into their pictures.\n\nCommands:\n";
  for (const Command& c : kCommands) {
    const std::string head = std::string("  ") + c.name + " " + c.arguments;
    text += head + "\n" + std::string(6, ' ') + tusk::app::Wrap(c.summary, 80, 6, 6);
  }
  text += "\n" + tusk::app::Wrap(
                     "tusk-vol COMMAND --help tells more about each. extract then build gives back the identical "
                     "volume.\n\nExit status: as each command says; 2 for a bad command line, 4 when what a command "
                     "has to say cannot be written (standard output closed, a broken pipe, a full disk), 5 when "
                     "memory runs out.",
                     80, 0, 0);
  return text;
}

int RunCommand(int argc, char** argv) {
  const std::string first = argc >= 2 ? argv[1] : "";
  if (first == "--help" || first == "-h" || first == "help") {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (first == "--version") {
    std::puts("tusk-vol " TUSK_VERSION);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (first == c.name) return c.run(tusk::tools::Args(argv + 2, argv + argc));
  }
  if (first.empty()) {
    std::fprintf(stderr, "tusk-vol: a command is missing\n\n%s", Usage().c_str());
  } else {
    std::fprintf(stderr, "tusk-vol: unknown command \"%s\"\n\n%s", first.c_str(), Usage().c_str());
  }
  return tusk::tools::kExitUsage;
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
  return status == 0 ? tusk::tools::kExitOutputLost : status;
}

}  // namespace

int main(int argc, char** argv) {
  // No file the commands open may take the number of a standard stream started closed.
  tusk::platform::GuardStandardStreams();
  // A pipe whose reader has gone makes the write fail, and the status says so.
  std::signal(SIGPIPE, SIG_IGN);
  // No exception ends the program unsaid: each is a fault of tusk-vol's own, said as
  // one line with the status of a failure (the fuzz targets and tests hold that none
  // reaches here).
  try {
    return tusk::platform::ReportingOutOfMemory("tusk-vol", [&] { return FinishOutput(RunCommand(argc, argv)); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tusk-vol: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tusk-vol: internal error\n");
  }
  std::fflush(stdout);
  return 1;
}
