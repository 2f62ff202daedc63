#pragma once
// The three standard descriptors at program start.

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

}  // namespace tusk::platform
