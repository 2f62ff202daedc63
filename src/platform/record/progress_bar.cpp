/*
 * Builds the progress line as text and redraws it in place on a terminal. Update throttles calls
 * so Draw runs at most once per 100 ms. Draw fits the line to the terminal's width and writes it
 * over the current line. Clear erases the line only if something was drawn, and nothing is written
 * unless the descriptor was a terminal when the bar was made.
 */
#include "platform/record/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace tusk::platform {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// m:ss.t
std::string Clock(double seconds) {
  // The negated test also turns NaN into zero. Example: 75.3 s is 753 tenths, printed 1:15.3.
  if (!(seconds > 0)) seconds = 0;
  const auto tenths = static_cast<long long>(seconds * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// Retries writes interrupted by a signal; any other failure or a zero-byte write drops the rest of
// the text silently.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string FormatProgress(double done_seconds, double total_seconds, double speed, int columns) {
  std::string figures = Clock(done_seconds);
  if (total_seconds > 0) figures += " / " + Clock(total_seconds);
  if (speed > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "  %.1fx", speed);
    figures += text;
  }
  // [#####.....] before the figures, when the total is known and there is room.
  const int room = columns - static_cast<int>(figures.size()) - 3;
  // Three columns go to the brackets and the following space. Example: 80 columns and a
  // 21-character figure string leave 56, so the bar is capped at 50; at a quarter done,
  // floor(12.5) gives 12 filled.
  if (total_seconds <= 0 || room < 10) return figures.substr(0, static_cast<size_t>(std::max(columns, 0)));
  const int bar = std::min(room, 50);
  const double part = std::clamp(done_seconds / total_seconds, 0.0, 1.0);
  const int filled = static_cast<int>(std::floor(part * bar));
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), '.') +
         "] " + figures;
}

// Setting last_draw_ one interval before the start lets the very first Update draw at once.
ProgressBar::ProgressBar(int fd, std::string label, bool below_text)
    : fd_(fd),
      label_(std::move(label)),
      shown_(fd >= 0 && ::isatty(fd) == 1),
      below_text_(below_text),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_ - kRedrawEvery) {}

ProgressBar::~ProgressBar() { Clear(); }

double ProgressBar::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressBar::Update(double done_seconds, double total_seconds) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ < kRedrawEvery) return;
  last_draw_ = now;
  Draw(done_seconds, total_seconds);
}

void ProgressBar::Draw(double done_seconds, double total_seconds) {
  winsize size{};
  int columns = 80;
  // When ioctl fails or reports zero columns, 80 is assumed.
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
  const double elapsed = ElapsedSeconds();
  // For the first 0.2 s speed stays 0, which FormatProgress leaves out of the line.
  const double speed = elapsed > 0.2 ? done_seconds / elapsed : 0;
  // One column short of the edge, so the terminal never wraps the line.
  const int room = columns - 1 - static_cast<int>(label_.size()) - 1;
  const std::string start = below_text_ ? "\n" : "\r";
  // Only the first draw starts a new line; later ones return to column 0 and overwrite, and ESC[K
  // erases whatever a longer earlier line left.
  below_text_ = false;
  WriteAll(fd_, start + label_ + " " + FormatProgress(done_seconds, total_seconds, speed, room) + "\x1b[K");
  drawn_ = true;
}

void ProgressBar::Clear() {
  // A bar that never drew writes nothing here, so the destructor is silent off a terminal.
  if (!drawn_) return;
  WriteAll(fd_, "\r\x1b[K");
  drawn_ = false;
}

}  // namespace tusk::platform
