#pragma once
// What the show can be turned into without being watched: a video file with the
// soundtrack, the picture of every retrace as PNG files, and single screenshots. The
// show runs in virtual time, faster than real time and the same every run, and each
// retrace's picture is exactly what the display shows at that retrace.
//
// A recording shows retrace from + n at n retraces from its start; retrace 0 is the
// display as it stands when the program starts (the blank text screen). The sound runs
// beside it on the same timeline, sample for sample, from the start of retrace `from`
// to the start of the retrace after the last one kept.
//
// Each output is a sink of its own behind one fan-out display that hands every sink
// each retrace's picture.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/output_request.h"
#include "music/soundtrack_player.h"
#include "show/show.h"

namespace tusk::app {

// One output of an unwatched run.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // The last retrace this output needs (UINT64_MAX: up to the end of the show).
  virtual uint64_t LastNeeded() const = 0;
  // The picture of each retrace in turn, from retrace 0. False, with the reason in
  // `error`, when the output cannot be made.
  virtual bool Take(const machine::DisplayFrame& frame, std::string& error) = 0;
  // After the show, whose first retrace not shown is `next_retrace`: completes the output.
  virtual bool Finish(uint64_t next_retrace, std::string& error) = 0;
  // Gives up: nothing half-made is left.
  virtual void Abort() {}
};

// Hands each retrace's picture to every sink, until each has what it needs, one of
// them fails, or Ctrl+C comes.
class FanOutDisplay final : public machine::Display {
 public:
  void Add(OutputSink& sink);
  bool WantsFrames() const override { return !done_; }
  void Present(const machine::DisplayFrame& frame) override;
  bool Finish(std::string& error);
  void Abort();
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }

 private:
  std::vector<OutputSink*> sinks_;
  uint64_t last_needed_ = 0;
  uint64_t next_retrace_ = 0;
  bool done_ = false;
  bool failed_ = false;
  std::string error_;
};

// The machine an unwatched run is made on: virtual time, and the player whose sound
// is recorded.
struct OutputPorts {
  machine::FrameClock& clock;         // virtual
  music::SoundtrackPlayer* player;    // the resident player; nullptr: none is resident
  machine::ByteSink& console;         // the show's console text (standard output)
  const machine::Diagnostics& notes;  // complaints and the summary
  machine::FileService& files;
  int progress_fd = -1;                       // where a progress bar goes, when it is a terminal
  bool console_on_progress_terminal = false;  // console text shares that terminal
};

// Runs the show and writes what was asked; returns the exit status (the show's own,
// OutputFailed when an output cannot be made, Interrupted after Ctrl+C). Nothing
// half-made is left behind.
ExitStatus RunOutputs(const OutputPorts& ports, const ShowSettings& settings, const OutputRequest& request);

}  // namespace tusk::app
