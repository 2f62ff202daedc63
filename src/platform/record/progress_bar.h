#pragma once
// A one-line progress report for long runs (recording): time done, time in all, and
// speed against real time, redrawn in place on a terminal. Says nothing at all when
// its output is not a terminal, so logs and pipes stay clean.

#include <chrono>
#include <string>

namespace tusk::platform {

// The line for `done_seconds` of `total_seconds` (0: not known) at `speed` times real
// time, at most `columns` characters wide (the bar takes what the figures leave).
std::string FormatProgress(double done_seconds, double total_seconds, double speed, int columns);

class ProgressBar {
 public:
  // Reports on `fd` when it is a terminal; `label` begins the line. `below_text`: the
  // terminal may hold other text on the current line (standard output shares it), so
  // the bar starts on a line of its own.
  ProgressBar(int fd, std::string label, bool below_text = false);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  bool Shown() const { return shown_; }
  // Cheap to call every frame: redraws at most ten times a second.
  void Update(double done_seconds, double total_seconds);
  // Clears the line, leaving the terminal as it was.
  void Clear();
  // Seconds since the bar was made.
  double ElapsedSeconds() const;

 private:
  void Draw(double done_seconds, double total_seconds);

  int fd_;
  std::string label_;
  bool shown_ = false;
  bool below_text_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace tusk::platform
