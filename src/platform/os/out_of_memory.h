#pragma once
// Running out of memory, said as such (machine/out_of_memory.h): "PROGRAM: out of
// memory ..." on standard error and an exit status of its own, whichever thread it
// happens on. The words are written without asking for memory, since none may be left.

#include <new>

#include "machine/out_of_memory.h"

namespace tusk::platform {

// Writes "PROGRAM: out of memory; nothing more can be done" and a line end to `fd`.
void SayOutOfMemory(int fd, const char* program) noexcept;

// Says so on standard error and ends the process at once with its status: for a thread
// that cannot hand the failure back to the program's top.
[[noreturn]] void EndOutOfMemory(const char* program) noexcept;

// Runs `body` (a callable returning an exit status); when it runs out of memory, says
// so on standard error and returns machine::kOutOfMemoryStatus instead.
template <typename Body>
int ReportingOutOfMemory(const char* program, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SayOutOfMemory(2, program);
    return machine::kOutOfMemoryStatus;
  }
}

}  // namespace tusk::platform
