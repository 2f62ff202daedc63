/*
 * Builds show traces and compares them. TraceShow runs the show unseen with TraceDisplay as its
 * display, which hashes frames with FrameHash and appends one line per sample: retrace 0, every
 * 70th retrace, each scene's first retrace and the last. TraceDifference compares two traces line
 * by line.
 */
#include "show/show_trace.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <vector>

namespace tusk::app {

namespace {

// 64-bit FNV-1a: each byte is XORed into the state, which is then multiplied by the FNV prime,
// wrapping modulo 2^64.
class FrameHash {
 public:
  void Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      hash_ ^= data[i];
      hash_ *= 1099511628211ull;
    }
  }
  void Add(uint8_t byte) { Add(&byte, 1); }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 1469598103934665603ull;
};

uint64_t HashFrame(const machine::DisplayFrame& frame) {
  FrameHash h;
  // The mode goes in first, so a graphics frame and a text frame holding the same bytes still hash
  // differently.
  h.Add(static_cast<uint8_t>(frame.mode));
  if (frame.mode == machine::VideoMode::Graphics) {
    h.Add(frame.pixels.data(), frame.pixels.size());
  } else {
    h.Add(frame.text.cells.data(), frame.text.cells.size());
    const machine::CursorPosition cursor = frame.text.Cursor();
    h.Add(frame.text.active_page);
    h.Add(cursor.row);
    h.Add(cursor.column);
  }
  h.Add(frame.palette.data(), frame.palette.size());
  return h.Value();
}

// Keeps the line of every sampled retrace.
class TraceDisplay final : public machine::Display {
 public:
  void Present(const machine::DisplayFrame& frame) override {
    // Retrace 0 is sampled here too, since 0 % 70 is 0; retrace 140 gives a line, 141 does not.
    if (frame.retrace % kTraceEveryRetraces == 0) Line(frame.retrace, frame, "");
  }
  // What stands on the display at `retrace`, where a scene begins or the show ends.
  void Line(uint64_t retrace, const machine::DisplayFrame& shown, const std::string& tail) {
    // 64 bytes fit the longest line: up to 20 digits, "graphics", 16 hex digits, two spaces and
    // the terminator.
    char line[64];
    std::snprintf(line, sizeof line, "%" PRIu64 " %s %016" PRIx64, retrace,
                  shown.mode == machine::VideoMode::Graphics ? "graphics" : "text", HashFrame(shown));
    text_ += line + tail + "\n";
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::string TraceShow(const UnseenRun& run) {
  TraceDisplay trace;
  Show* show = nullptr;
  // show is still null here; the callback runs only inside Run, after show points at the unseen
  // show.
  UnseenShow unseen(run, trace, [&](size_t scene) {
    trace.Line(show->Clock().Retrace(), show->Video().CurrentFrame(),
               std::string(" begins ") + kShowSequence[scene].name);
  });
  show = &unseen.Get();
  trace.Line(0, show->Video().CurrentFrame(), "");  // the display as the program starts
  show->Run();
  trace.Line(show->Clock().Retrace(), show->Video().CurrentFrame(), " end");
  return trace.Text();
}

std::string TraceDifference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = Lines(expected);
  const std::vector<std::string> got = Lines(actual);
  // The loop runs to the end of the longer trace, so a missing or extra line counts as a
  // difference, shown as (nothing).
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const std::string w = i < want.size() ? want[i] : "(nothing)";
    const std::string g = i < got.size() ? got[i] : "(nothing)";
    if (w == g) continue;
    // The retrace is the first word of a line.
    const std::string at = (i < want.size() ? w : g).substr(0, (i < want.size() ? w : g).find(' '));
    return "the traces part at retrace " + at + " (line " + std::to_string(i + 1) + "): expected '" + w + "', got '" +
           g + "'";
  }
  return {};
}

}  // namespace tusk::app
