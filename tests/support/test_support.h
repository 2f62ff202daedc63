#pragma once
// Helpers shared by the test suites: a display that records what it is shown, a
// temporary directory, and small data volumes built in the test.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/display.h"

namespace tusk::testing {

// What a recording display keeps of each presented frame.
enum class Keep : uint8_t { Frames, Summaries, Nothing };

// Keeps every presented frame, or only a summary of each, or nothing (for benchmarks:
// no frame is even composed for it).
class RecordingDisplay final : public machine::Display {
 public:
  explicit RecordingDisplay(bool keep_frames = true) : keep_(keep_frames ? Keep::Frames : Keep::Summaries) {}
  explicit RecordingDisplay(Keep keep) : keep_(keep) {}
  bool WantsFrames() const override { return keep_ != Keep::Nothing; }
  void Present(const machine::DisplayFrame& frame) override;

  struct Summary {
    uint64_t retrace;
    machine::VideoMode mode;
    uint64_t pixels_hash;
    machine::PaletteBytes palette;
  };
  const std::vector<machine::DisplayFrame>& Frames() const { return frames_; }
  const std::vector<Summary>& Summaries() const { return summaries_; }
  // Called for every frame, before it is stored.
  std::function<void(const machine::DisplayFrame&)> on_present;

 private:
  Keep keep_;
  std::vector<machine::DisplayFrame> frames_;
  std::vector<Summary> summaries_;
};

uint64_t HashBytes(const uint8_t* data, size_t size);

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

// Runs of spaces, tabs and line ends as one space: a text's words however it is wrapped
// (to find what --help says in the README, wrapped otherwise).
std::string Words(const std::string& text);

// A run-length stream of `pixels` (marker 0xFF, no runs), padded with empty runs to
// exactly `size` bytes; `size` must leave room for every pixel.
std::vector<uint8_t> PlainRleStream(const std::vector<uint8_t>& pixels, uint32_t size);

// A volume of the directory's exact layout: every picture a recognisable pattern of its
// entry number, every palette a ramp, run-length entries valid streams that decode to
// a picture of the entry's pattern, the sprite a small image.
std::vector<uint8_t> BuildTestVolume();
// The 64004-byte picture that entry `entry` of BuildTestVolume holds or decodes to.
std::vector<uint8_t> TestPicture(int entry);
std::vector<uint8_t> TestPalette(int entry);

// A graphics frame with detail everywhere: bands and a diagonal texture in a 256-colour
// ramp (what the display benchmarks draw).
std::unique_ptr<machine::DisplayFrame> DetailedPicture();

// The number of a process that has ended (and been reaped), so that none has it now.
long EndedProcess();

// The built programs: tusk (TUSK_BINARY) and the build directory with the default data
// (TUSK_BUILD_DIR, else tusk's own directory).
std::string TuskBinary();
std::string BuildDir();
// A copy of tusk in `dir`/bin with the built soundtrack beside it and no volume: none
// beside it, none in `dir`/share/tusk, so that only the current folder (and the
// installed data folder) can hold one.
std::string LoneTusk(const TempDir& dir);
// True when the installed data folder holds `name`, so that a lone tusk finds it.
bool InstalledDataHas(const std::string& name);

// True when the program exists on the path (Xvfb, xdotool, ffprobe...).
bool HaveProgram(const std::string& name);

struct RunResult {
  int status = -1;  // the exit status, -1 when ended by a signal
  std::string out;
  std::string err;
};
// Runs a shell command line in `dir` with its standard output and error captured.
RunResult RunCommandIn(const TempDir& dir, const std::string& command);

}  // namespace tusk::testing
