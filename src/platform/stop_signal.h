#pragma once
// Ctrl+C (and SIGTERM, SIGHUP) for a run that must end tidily rather than at once: the
// signal is only noted, and the run looks at it between two frames.

namespace tusk::platform {

// Catches the signals from now on; each only sets the flag.
void CatchStopSignals();
// True once one of them has come.
bool StopRequested();

}  // namespace tusk::platform
