// web-data: what the page needs from the native build, made as the native program
// would draw and play it.
//
//   web-data font OUT.bin
//       the text screen's glyphs and code page as the native display draws them
//       (src/web/page_font.h)
//   web-data music MODULE SECONDS OUT.raw
//       the module's first SECONDS as the native player renders them (48 kHz stereo,
//       signed 16-bit little-endian, whole ticks, no dither): what the page's music is
//       held against
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/audio_timeline.h"
#include "music/module_renderer.h"
#include "platform/os/posix_files.h"
#include "platform/text/cp437.h"
#include "platform/text/text_font.h"
#include "web/page_font.h"

namespace {

namespace machine = tusk::machine;
namespace platform = tusk::platform;

int Fail(const std::string& what) {
  std::fprintf(stderr, "web-data: %s\n", what.c_str());
  return 1;
}

bool WriteAll(const std::string& path, const void* bytes, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

int Font(const std::string& out_path) {
  const platform::TextFont& font = platform::Cp437Font();
  const platform::Cp437Map& map = platform::Cp437();
  std::vector<uint8_t> bytes;
  bytes.reserve(tusk::web::kPageFontBytes);
  for (const machine::GlyphRows& glyph : font.glyphs) bytes.insert(bytes.end(), glyph.begin(), glyph.end());
  for (const char32_t c : map.unicode) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(c) >> shift));
  }
  if (!WriteAll(out_path, bytes.data(), bytes.size())) return Fail("cannot write " + out_path);
  return 0;
}

int Music(const std::string& module_path, const std::string& seconds_text, const std::string& out_path) {
  char* end = nullptr;
  const unsigned long seconds = std::strtoul(seconds_text.c_str(), &end, 10);
  if (end == seconds_text.c_str() || *end != '\0' || seconds == 0 || seconds > 3600) {
    return Fail("SECONDS is a whole number from 1 to 3600, not '" + seconds_text + "'");
  }
  std::vector<uint8_t> module;
  std::string error;
  platform::PosixFiles files;
  if (!tusk::music::LoadModuleFile(files, module_path, module, error)) return Fail(error);
  auto renderer = tusk::music::ModuleRenderer::Open(module, error);
  if (renderer == nullptr) return Fail(error);
  const size_t frames = seconds * machine::kSampleRateHz;
  std::vector<int16_t> samples(frames * machine::kAudioChannels);
  renderer->Render(samples.data(), frames);
  // Little-endian, as every machine the program builds for is.
  if (!WriteAll(out_path, samples.data(), samples.size() * sizeof(int16_t))) return Fail("cannot write " + out_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "font") return Font(args[1]);
  if (args.size() == 4 && args[0] == "music") return Music(args[1], args[2], args[3]);
  std::fputs("usage: web-data font OUT.bin\n       web-data music MODULE SECONDS OUT.raw\n", stderr);
  return 2;
}
