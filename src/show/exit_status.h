#pragma once
// The program's exit statuses, each with one meaning.

#include "machine/out_of_memory.h"

namespace tusk::app {

enum class ExitStatus : int {
  Complete = 0,       // the show has run (also when no music player is resident)
  VolumeFailure = 1,  // the data volume cannot be opened
  NoDisplay = 1,      // the display asked for cannot be had (the same status as ever)
  Usage = 2,          // a bad command line, or a music file that cannot be played
  NoMemory = 3,       // the show's memory cannot be reserved
  OutputFailed = 4,   // console text, a recording or a picture could not be written
  OutOfMemory = machine::kOutOfMemoryStatus,  // memory ran out, anywhere
  Interrupted = 130,  // Ctrl+C (or SIGTERM, a hang-up)
};

constexpr int Code(ExitStatus status) { return static_cast<int>(status); }

}  // namespace tusk::app
