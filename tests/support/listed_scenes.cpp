#include "support/listed_scenes.h"

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "support/test_support.h"

namespace tusk::testing {

std::vector<SceneTime> ListedScenes() {
  // The paths are single-quoted so that spaces in them pass through the shell unchanged.
  const std::string command = "'" + TuskBinary() + "' --data '" + BuildDir() + "' --scenes";
  std::vector<SceneTime> scenes;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return scenes;
  char line[128];
  // A line such as "  1:23.250  name" gives 1 * 60000 + 23 * 1000 + 250 = 83250 ms; lines in any
  // other form are skipped.
  const std::regex format(" *([0-9]+):([0-9]{2})\\.([0-9]{3})  (.+)\n");
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::cmatch m;
    if (!std::regex_match(line, m, format)) continue;
    scenes.push_back(
        {m[4].str(), std::stoull(m[1].str()) * 60000 + std::stoull(m[2].str()) * 1000 + std::stoull(m[3].str())});
  }
  ::pclose(pipe);
  return scenes;
}

// 83250 gives "83.250", with the fraction zero-padded to three digits.
std::string SecondsText(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

}  // namespace tusk::testing
