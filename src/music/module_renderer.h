#pragma once
// Tracker modules through libopenmpt: checking a file, and rendering it as 48 kHz
// interleaved stereo, signed 16-bit, without dither, so the same module always gives
// the same samples (machine/soundtrack.h: the settings the page renders with too).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/file_read.h"

namespace openmpt {
class module;
}

namespace tusk::music {

// Reads `path` whole into `bytes` and checks that libopenmpt can play it. On failure
// returns false with a one-line reason in `error` (no trailing newline). Only a regular
// file of at most machine::kLargestModuleBytes is read; anything else is refused at once.
// A module that plays but is damaged (the loader warns, or an XM file ends before
// its samples) gives one line in `remarks` that says so; it is empty for an undamaged one.
bool LoadModuleFile(machine::FileService& files, const std::string& path, std::vector<uint8_t>& bytes,
                    std::string& error, std::string* remarks = nullptr);

class ModuleRenderer {
 public:
  // nullptr, with the reason in `error`, when the bytes are not a module libopenmpt plays.
  static std::unique_ptr<ModuleRenderer> Open(const std::vector<uint8_t>& bytes, std::string& error);
  ~ModuleRenderer();
  ModuleRenderer(const ModuleRenderer&) = delete;
  ModuleRenderer& operator=(const ModuleRenderer&) = delete;

  // Fills `frames` stereo frames. The module plays from its start and loops at its
  // end, so any module lasts as long as it is asked to. libopenmpt's output depends
  // slightly on how a render is split into calls, so it is always asked for whole
  // blocks of one tick: the samples are the same however callers split their reads.
  void Render(int16_t* interleaved, size_t frames);

  double DurationSeconds() const;
  std::string Title() const;
  std::string Format() const;

 private:
  explicit ModuleRenderer(std::unique_ptr<openmpt::module> module);
  void RenderBlock();

  std::unique_ptr<openmpt::module> module_;
  std::vector<int16_t> block_;  // one block, rendered ahead
  size_t block_used_ = 0;       // frames of the block already handed out
};

}  // namespace tusk::music
