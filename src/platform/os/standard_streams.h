#pragma once
// The three standard descriptors at program start, and standard output and error as
// the program writes to them.

#include <mutex>
#include <string_view>

#include "machine/console.h"

namespace tusk::platform {

// Puts /dev/null behind any of descriptors 0, 1 and 2 that the program was started
// without, so that no file it opens later can take their numbers and receive console
// text. A closed standard output gets a read-only /dev/null: writes to it still fail,
// and the loss is seen as for any other broken output.
void GuardStandardStreams();

// True when `fd` is a terminal.
bool IsTerminal(int fd);

// True when both descriptors are the same terminal (standard output and error of a
// program started at a shell prompt, say).
bool SameTerminal(int fd_a, int fd_b);

// Standard output and error as a person at a terminal reads them. The console text
// goes to standard output exactly as it is, and the notes to standard error. Where
// both are one terminal and the console text left a line unfinished ("Press a key to
// end ."), a note begins on a line of its own; EndLine() then leaves the terminal at
// the start of a line, so that the shell's prompt does not follow on. A file or a pipe
// receives the show's bytes exactly as they are. Writes may come from any thread.
class StandardStreams {
 public:
  StandardStreams(int out_fd, int err_fd);
  // Both into `fd`, which stands for one terminal (the terminal display's console).
  explicit StandardStreams(int fd);
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  machine::ByteSink& Out() { return out_; }
  machine::ByteSink& Err() { return err_; }
  // Where standard output is a terminal, ends the line the console text left open.
  void EndLine();

 private:
  class Stream final : public machine::ByteSink {
   public:
    Stream(StandardStreams& streams, bool console) : streams_(streams), console_(console) {}
    int Write(std::string_view bytes) override { return streams_.Write(console_, bytes); }

   private:
    StandardStreams& streams_;
    bool console_;
  };
  int Write(bool console, std::string_view bytes);

  int out_fd_;
  int err_fd_;
  bool out_terminal_;
  bool one_terminal_;
  std::mutex mutex_;
  bool line_open_ = false;  // standard output's terminal has text on its last line
  Stream out_{*this, true};
  Stream err_{*this, false};
};

}  // namespace tusk::platform
