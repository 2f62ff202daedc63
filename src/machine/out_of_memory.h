#pragma once
// Running out of memory, said as such wherever it happens, in tusk and tusk-vol alike:
// "PROGRAM: out of memory; nothing more can be done", and an exit status of its own.

namespace tusk::machine {

inline constexpr char kOutOfMemoryWords[] = "out of memory; nothing more can be done";
inline constexpr int kOutOfMemoryStatus = 5;

}  // namespace tusk::machine
