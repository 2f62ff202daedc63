#pragma once
// Ctrl+C, SIGTERM and a hang-up: the one place they are caught. A signal only notes
// that the program is to end, and wakes a loop that waits on a descriptor; each loop
// (the window's, the terminal's, an unwatched run's) looks at the note in its own time
// and ends in its own way.

namespace tusk::platform {

// Catches the three signals from now on (any number of calls).
void CatchInterrupts();
// True once one of them has come.
bool Interrupted();
// A byte is written to `fd` (a non-blocking pipe) when one comes; -1: none.
void WakeOnInterrupt(int fd);

}  // namespace tusk::platform
