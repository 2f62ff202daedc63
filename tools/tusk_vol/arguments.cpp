#include <cstdio>

#include "commands.h"

namespace tusk::tools {

bool ParseCommand(app::CommandLine& line, const std::string& command, const Args& args, const bool& help, int& status,
                  std::initializer_list<std::pair<const char*, const std::string*>> named) {
  const std::string error = line.Parse(args);
  // Help is answered before anything is checked, but never beside an option nobody knows.
  const bool unknown = error.rfind("unknown option", 0) == 0 || error.rfind("unexpected argument", 0) == 0;
  if (help && !unknown) {
    std::fputs(line.Help().c_str(), stdout);
    status = 0;
    return false;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "tusk-vol %s: %s\nTry 'tusk-vol %s --help' for more information.\n", command.c_str(),
                 error.c_str(), command.c_str());
    status = kExitUsage;
    return false;
  }
  // An empty name ('') is no file and no folder: said before anything is done with it.
  for (const auto& [name, value] : named) {
    if (!value->empty()) continue;
    std::fprintf(stderr, "tusk-vol %s: %s is empty: it must name %s\nTry 'tusk-vol %s --help' for more information.\n",
                 command.c_str(), name, std::string(name).find("DIR") != std::string::npos ? "a folder" : "a file",
                 command.c_str());
    status = kExitUsage;
    return false;
  }
  return true;
}

}  // namespace tusk::tools
