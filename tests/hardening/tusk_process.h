#pragma once
// Runs the built tusk program (TUSK_BINARY), or tusk-vol, as a user would, in a
// directory of its own, with its standard output and error captured, closed or broken
// as a test asks, and within the limits on memory and file size a test sets.

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tusk::hardening {

enum class Output : uint8_t {
  Captured,    // a file, read back afterwards
  Closed,      // the program starts without descriptor 1
  BrokenPipe,  // a pipe whose reader has already gone
  Full,        // /dev/full: every write fails for want of space
  Stalled,     // a full pipe nobody reads: the program's first write waits for good
};

struct RunOptions {
  Output output = Output::Captured;
  bool unprivileged = false;        // run as nobody (only possible when the tests run as root)
  std::vector<std::string> prefix;  // a program that runs tusk, such as valgrind, and its options
  std::string program;              // the program to run; empty: tusk
  // Limits as the system sets them (bytes; 0: none). Past the file size limit a write
  // fails as on a full disk (SIGXFSZ is ignored); past the data limit memory is refused.
  uint64_t file_size_limit = 0;
  uint64_t data_limit = 0;
};

// The program is waited for until it ends, however long a busy machine takes (a hang
// is left to the test runner's limit).
struct RunResult {
  bool exited = false;   // false: killed by a signal
  int status = -1;       // exit status when exited
  int signal = 0;        // the signal that ended it, if one did
  long peak_rss_kb = 0;  // the largest resident set the program reached
  std::string out;
  std::string err;
};

using testing::TuskBinary;
// tusk-vol, built beside tusk.
std::string TuskVolBinary();
// The start-up messages of a show with a player, as standard output carries them.
inline constexpr char kStartUpMessages[] = "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .";

RunResult RunTusk(const testing::TempDir& dir, const std::vector<std::string>& args, const RunOptions& options = {});

// A program started and not yet waited for.
struct Started {
  int pid = -1;
  int held_fd = -1;  // the reading end of a stalled output, kept open while it runs
};
// Starts the program as RunTusk runs it; WaitTusk (which every start needs) waits for
// its end and gives what it did.
Started StartTusk(const testing::TempDir& dir, const std::vector<std::string>& args, const RunOptions& options = {});
RunResult WaitTusk(const testing::TempDir& dir, const Started& started, const RunOptions& options = {});
// Describes a result for failure messages.
std::string Describe(const RunResult& result);
// The lines of standard error (without their line ends).
std::vector<std::string> Lines(const std::string& text);

inline constexpr unsigned kNobody = 65534;

}  // namespace tusk::hardening
