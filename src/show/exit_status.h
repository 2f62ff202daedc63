#pragma once
// The program's exit statuses, each with one meaning. One table holds them: the name
// the code uses, the number the program ends with, and the words --help says it with;
// the enum and the help's list both follow from it.

#include <cstddef>
#include <string>

#include "machine/out_of_memory.h"

namespace tusk::app {

// X(name, number, words): the words follow the number in --help ("2 for a bad command
// line"). Meanings that share a number are said together, in this order.
#define TUSK_EXIT_STATUSES(X)                                                                         \
  X(Complete, 0, "when the show has run (or no player is resident)")                                  \
  X(VolumeFailure, 1, "when the data volume cannot be opened")                                        \
  X(NoDisplay, 1,                                                                                     \
    "when the display asked for cannot be had (a window without a window system, the terminal "       \
    "when standard output is not one)")                                                               \
  X(Usage, 2,                                                                                         \
    "for a bad command line (outputs that cannot be made, found before anything is done) or a music " \
    "file that cannot be played")                                                                     \
  X(NoMemory, 3, "when the show's memory cannot be reserved")                                         \
  X(OutputFailed, 4,                                                                                  \
    "when console messages, a recording or a picture cannot be written (nothing half-written is "     \
    "left)")                                                                                          \
  X(OutOfMemory, machine::kOutOfMemoryStatus, "when memory runs out")                                 \
  X(Failed, 6, "when the program cannot go on for any other reason (said on standard error)")         \
  X(Interrupted, 130, "after Ctrl+C (or SIGTERM, a hang-up)")

enum class ExitStatus : int {
#define TUSK_EXIT_STATUS_ENUM(name, number, words) name = number,
  TUSK_EXIT_STATUSES(TUSK_EXIT_STATUS_ENUM)
#undef TUSK_EXIT_STATUS_ENUM
};

constexpr int Code(ExitStatus status) { return static_cast<int>(status); }

struct ExitStatusMeaning {
  ExitStatus status;
  const char* name;
  const char* words;
};

inline constexpr ExitStatusMeaning kExitStatusMeanings[] = {
#define TUSK_EXIT_STATUS_ROW(name, number, words) {ExitStatus::name, #name, words},
    TUSK_EXIT_STATUSES(TUSK_EXIT_STATUS_ROW)
#undef TUSK_EXIT_STATUS_ROW
};

// "Exit status: 0 when ..., 1 when ... or when ..., ..., 130 after Ctrl+C.": every
// status in the table's order, the meanings of one number joined.
inline std::string ExitStatusText() {
  std::string text = "Exit status:";
  const size_t count = sizeof kExitStatusMeanings / sizeof kExitStatusMeanings[0];
  for (size_t i = 0; i < count; ++i) {
    const ExitStatusMeaning& row = kExitStatusMeanings[i];
    const bool same_as_before = i > 0 && kExitStatusMeanings[i - 1].status == row.status;
    if (same_as_before) {
      text += " or ";
    } else {
      text += i == 0 ? " " : i + 1 == count ? " and " : ", ";
      text += std::to_string(Code(row.status)) + " ";
    }
    text += row.words;
  }
  return text + ".";
}

}  // namespace tusk::app
