#pragma once
// The scenes as the built program lists them (`tusk --data BUILD --scenes`), for tests
// that start watching inside each one.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::testing {

struct SceneTime {
  std::string name;
  uint64_t ms = 0;  // when it begins
};

// Every scene, then "end"; empty when the program (TUSK_BINARY, with the data in
// TUSK_BUILD_DIR) cannot list them.
std::vector<SceneTime> ListedScenes();

// Milliseconds as a time for --start: "83.250".
std::string SecondsText(uint64_t ms);

}  // namespace tusk::testing
