/*
 * Sets an atomic flag on SIGINT, SIGTERM or SIGHUP and does nothing else; StopRequested lets the
 * caller poll it.
 */
#include "platform/stop_signal.h"

#include <atomic>
#include <csignal>

namespace tusk::platform {

namespace {
std::atomic<bool> g_stop{false};
extern "C" void OnStopSignal(int) { g_stop.store(true); }
}  // namespace

void CatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  std::signal(SIGHUP, OnStopSignal);
}

bool StopRequested() { return g_stop.load(); }

}  // namespace tusk::platform
