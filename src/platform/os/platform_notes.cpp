/*
 * Sends each backend note to the diagnostics registered through SetPlatformNotes, or, while none
 * is registered, to standard error through a sink made for that one note.
 */
#include "platform/os/platform_notes.h"

#include <unistd.h>

#include <atomic>

#include "platform/os/fd_sink.h"

namespace tusk::platform {

namespace {
std::atomic<const machine::Diagnostics*> g_notes{nullptr};
}  // namespace

void SetPlatformNotes(const machine::Diagnostics* notes) { g_notes.store(notes); }

void PlatformNote(std::string_view note) {
  if (const machine::Diagnostics* notes = g_notes.load()) {
    notes->Note(note);
    return;
  }
  FdSink err(STDERR_FILENO);
  machine::Diagnostics(err).Note(note);
}

}  // namespace tusk::platform
