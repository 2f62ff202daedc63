#pragma once
// Job control from the program's side: whether stopping it (Ctrl+Z) would stop it for
// good. When the process group is orphaned (no member has a parent in another group of
// the same session: started by `xterm -e`, `ssh -t host tusk`, a shell without job
// control), nobody is there to continue it, and the system throws the terminal's stop
// signals away instead of stopping it.

namespace tusk::platform {

// True when this process's group is orphaned, or when that cannot be found out (then
// a stop is not risked).
bool ProcessGroupOrphaned();

}  // namespace tusk::platform
