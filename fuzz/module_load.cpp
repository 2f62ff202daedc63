// Fuzz target: any bytes as the soundtrack. LoadModuleFile reads and checks them as
// `tusk --music` does, then a renderer is opened over what it accepted and a few
// ticks are rendered, as the player does.
//
// Whatever the bytes, nothing crashes or hangs; a refusal is one line naming the file;
// what is said about a module that plays is one line too, with no control character;
// accepted bytes are exactly the file's, and a renderer opens over them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/audio_timeline.h"
#include "machine/file_read.h"
#include "music/module_renderer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool OneLine(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

constexpr size_t kTicksRendered = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tusk::machine::MemoryFiles files;
  files.Put("music.xm", std::vector<uint8_t>(data, data + size));
  std::vector<uint8_t> bytes;
  std::string error;
  std::string remarks;
  const bool loaded = tusk::music::LoadModuleFile(files, "music.xm", bytes, error, &remarks);
  if (!loaded) {
    Check(!error.empty() && OneLine(error));
    Check(error.rfind("cannot play 'music.xm': ", 0) == 0);
    Check(remarks.empty());
    return 0;
  }
  Check(error.empty() && OneLine(remarks));
  Check(bytes == std::vector<uint8_t>(data, data + size));
  std::string why;
  const auto renderer = tusk::music::ModuleRenderer::Open(bytes, why);
  Check(renderer != nullptr);
  std::vector<int16_t> sound(kTicksRendered * tusk::machine::kFramesPerTick * tusk::machine::kAudioChannels);
  renderer->Render(sound.data(), kTicksRendered * tusk::machine::kFramesPerTick);
  (void)renderer->DurationSeconds();
  return 0;
}
