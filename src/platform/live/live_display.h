#pragma once
// A display the viewer watches (the window, the terminal). The show presents from a
// thread of its own into a mailbox that holds the latest retrace's picture: a newer
// picture replaces one not yet taken, so pictures are dropped, never queued, and the
// show never waits for the display. The program's main thread runs the display's loop,
// which takes the latest picture whenever it is ready for one.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "machine/display.h"

namespace tusk::platform {

class FrameMailbox {
 public:
  // Show thread: leaves the picture for the display.
  void Put(const machine::DisplayFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    *pending_ = frame;
    has_pending_ = true;
    ++puts_;
  }
  // Display thread: swaps the waiting picture into `into` (whose old picture is kept
  // for the next Put, so nothing is allocated); false when none is waiting.
  bool Take(std::unique_ptr<machine::DisplayFrame>& into) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_pending_) return false;
    std::swap(into, pending_);
    has_pending_ = false;
    return true;
  }
  // Pictures handed over so far.
  uint64_t Puts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return puts_;
  }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<machine::DisplayFrame> pending_ = std::make_unique<machine::DisplayFrame>();
  bool has_pending_ = false;
  uint64_t puts_ = 0;
};

enum class LiveEnd { ShowFinished, Closed, Interrupted };

class LiveDisplay : public machine::Display {
 public:
  // Show thread: hands over the picture of one retrace; never waits.
  void Present(const machine::DisplayFrame& frame) final {
    mailbox_.Put(frame);
    WakeUp();
  }

  // Main thread: shows the pictures until `finished` is set (WakeUp ends the wait at
  // once), the viewer closes the display, or Ctrl+C (SIGTERM, a hang-up) comes.
  virtual LiveEnd Run(const std::atomic<bool>& finished) = 0;
  // Any thread: makes Run look at `finished` and the mailbox again now.
  virtual void WakeUp() = 0;
  // Main thread: gives the screen back as it was, at once; the show may still present
  // (nothing is shown any more).
  virtual void Close() = 0;

 protected:
  FrameMailbox mailbox_;
};

}  // namespace tusk::platform
