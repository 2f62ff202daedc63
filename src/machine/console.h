#pragma once
// The console's string service, and where the program's words go.
//
// Texts are code page 437 byte strings that end in the byte '$', which is never
// written. They go to the text screen while the show has the display in text mode,
// and to the console's sink (standard output) otherwise, byte for byte.
//
// A sink may fail (standard output closed, or a pipe whose reader has gone): the text
// is then lost, the show goes on, and the first failure is kept so the program can
// say so when it ends. Notes about damaged data and about how the program runs are
// the program's own words, never part of the show's output: they go to the one
// Diagnostics sink (standard error), a line each.

#include <string>
#include <string_view>

#include "machine/out_of_memory.h"

namespace tusk::machine {

class VideoDevice;

inline constexpr char kTextEnd = '$';

// Somewhere bytes go: standard output or error, a pipe, a string, nowhere.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes`; returns 0, or an errno value saying why they were lost.
  virtual int Write(std::string_view bytes) = 0;
};

// Takes everything and keeps nothing.
class NullSink final : public ByteSink {
 public:
  int Write(std::string_view) override { return 0; }
};

// Keeps everything written, in order.
class StringSink final : public ByteSink {
 public:
  int Write(std::string_view bytes) override {
    text.append(bytes);
    return 0;
  }
  std::string text;
};

// The program's notes: "PROGRAM: NOTE" and a line end, one write each.
class Diagnostics {
 public:
  explicit Diagnostics(ByteSink& sink, std::string_view program = "tusk")
      : sink_(&sink), program_(program), out_of_memory_(program_ + ": " + kOutOfMemoryWords + "\n") {}
  void Note(std::string_view note) const;
  // "PROGRAM: out of memory; nothing more can be done", without asking for memory
  // (none may be left).
  void SayOutOfMemory() const noexcept { sink_->Write(out_of_memory_); }
  // Sends the notes elsewhere from now on.
  void Redirect(ByteSink& sink) { sink_ = &sink; }

 private:
  ByteSink* sink_;
  std::string program_;
  std::string out_of_memory_;  // made ahead
};

class Console {
 public:
  Console(VideoDevice* video, ByteSink& out, const Diagnostics& notes) : video_(video), out_(out), notes_(notes) {}

  void PrintString(const char* text);
  // The bytes of a '$'-terminated text, without the '$' (all of text if it has none).
  static std::string_view Bytes(const char* text);

  // The errno of the first write to the console's sink that failed; 0 when all went out.
  int OutputError() const { return output_error_; }

  // A note about bad data or the run, through the program's diagnostics.
  void Note(std::string_view note) const { notes_.Note(note); }
  const Diagnostics& Notes() const { return notes_; }

 private:
  VideoDevice* video_;
  ByteSink& out_;
  const Diagnostics& notes_;
  int output_error_ = 0;
};

}  // namespace tusk::machine
