#pragma once
// The terminal: the show in a text terminal (also over ssh), graphics as colour
// half-block cells and the text screen as text (terminal_screen.h).
//
// The show presents from its own thread into a mailbox that holds the latest frame;
// the main thread runs Run(), which sends each frame as the cells that changed, in one
// write, without blocking. While the terminal is still busy with earlier bytes, newer
// frames replace the waiting one: frames are dropped, never queued, and the show never
// waits for the terminal.
//
// The console messages of the show reach standard output through ConsoleFd(). Before
// the show first takes the display they are passed on as normal lines at once; the
// show is then drawn on the terminal's alternate screen, and messages printed while it
// stands there are held and printed after it is left, so that every message stays
// readable in the normal screen after the program. Ctrl+Z gives the terminal back
// as it was and stops the program until it is continued; where nobody could continue
// it (its process group is orphaned, so the system would not stop it), the show goes
// on with the terminal as it is. Closing the display (end of show,
// Ctrl+C, SIGTERM, a hang-up, a crash) always gives the terminal back as it was:
// normal screen, cursor shown, colours reset, echo and line input on.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/live/live_display.h"
#include "platform/terminal/terminal_screen.h"

namespace tusk::platform {

struct TerminalStats {
  uint64_t frames_presented = 0;  // handed over by the show
  uint64_t frames_sent = 0;       // encoded and written (the rest were dropped)
  uint64_t bytes_written = 0;
  uint64_t last_retrace_sent = 0;
  bool output_pending = false;  // bytes of a frame still waiting for the terminal
  uint64_t stops_asked = 0;     // Ctrl+Z taken: the program stopped, or stayed where nobody could continue it
};

class TerminalDisplay final : public LiveDisplay {
 public:
  // True when `fd` is a terminal that can show the show.
  static bool Available(int fd = 1);
  // Takes the terminal on `fd` (echo off, signal handlers in place), or returns
  // nullptr with the reason in `error`. One terminal display at a time. Colours go out
  // as the terminal has them (see terminal_screen.h).
  static std::unique_ptr<TerminalDisplay> Open(int fd, TerminalColours colours, std::string& error);
  // Gives the terminal back as it was (see the file comment), if Close() has not.
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Where the show writes its console messages (see the file comment).
  int ConsoleFd() const { return console_write_fd_; }

  // Main thread: sends frames until `finished` is set (WakeUp() ends the wait at once)
  // or Ctrl+C, SIGTERM or a hang-up ends the program, or the terminal goes away.
  // Running out of memory gives the terminal back and ends the program (status 5).
  LiveEnd Run(const std::atomic<bool>& finished) override;
  // Any thread: makes Run look at `finished` again now.
  void WakeUp() override;

  TerminalStats Stats() const;

  // Gives the terminal back as it was; the show may still present (nothing is shown).
  // For ending the program at once while the show's thread still runs.
  void Close() override;

 private:
  explicit TerminalDisplay(TerminalColours colours) : screen_(colours) {}
  LiveEnd SendFrames(const std::atomic<bool>& finished);
  void EnterShow();
  void Resume();
  void ReadConsole();
  void PassConsoleOn(std::string& out);
  bool WritePending();
  // Waits a little for the terminal to take what is pending (see kRestoreWaitMs).
  void FinishPending();
  void Suspend();

  int fd_ = -1;        // the terminal as given, blocking
  int write_fd_ = -1;  // the same terminal opened anew, non-blocking (or fd_)
  bool own_write_fd_ = false;
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  int console_read_fd_ = -1;
  int console_write_fd_ = -1;
  bool in_show_ = false;    // on the alternate screen
  bool suspended_ = false;  // stopped by Ctrl+Z: the normal screen is up
  bool redraw_ = false;     // the current frame is to be drawn again (resize, resume)
  bool restored_ = false;
  bool console_line_open_ = false;  // the last console byte passed on left a line unfinished

  TerminalScreen screen_;
  std::string out_;         // bytes of the current frame
  size_t out_done_ = 0;     // how many of them the terminal has taken
  std::string console_in_;  // console bytes read from the show
  std::string held_;        // console bytes held while the show is on screen

  mutable std::mutex mutex_;  // guards the statistics
  std::unique_ptr<machine::DisplayFrame> current_ = std::make_unique<machine::DisplayFrame>();
  TerminalStats stats_;
};

}  // namespace tusk::platform
