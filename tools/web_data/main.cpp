// web-data: what the page needs from the native build, made as the native program
// would play and draw it.
//
//   web-data soundtrack MODULE VOLUME OUT.ogg
//       the module rendered as the native player renders it (48 kHz stereo, whole
//       ticks, no dither) for as long as the show over VOLUME lasts, plus a margin,
//       compressed to Ogg Opus
//   web-data font OUT.bin
//       the text screen's glyphs and code page as the native display draws them
//       (src/web/page_font.h)
#include <cstdio>
#include <string>
#include <vector>

#include "machine/audio_timeline.h"
#include "music/module_renderer.h"
#include "opus_file.h"
#include "platform/os/posix_files.h"
#include "platform/text/cp437.h"
#include "platform/text/text_font.h"
#include "show/unseen_show.h"
#include "web/page_font.h"

namespace {

namespace machine = tusk::machine;
namespace platform = tusk::platform;

// Music past the end of the show: the page may fall a little behind real time.
constexpr uint64_t kMarginTicks = 10 * machine::kTicksPerSecond;

int Fail(const std::string& what) {
  std::fprintf(stderr, "web-data: %s\n", what.c_str());
  return 1;
}

int Soundtrack(const std::string& module_path, const std::string& volume_path, const std::string& out_path) {
  std::vector<uint8_t> module;
  std::string error;
  platform::PosixFiles files;
  if (!tusk::music::LoadModuleFile(files, module_path, module, error)) return Fail(error);
  auto renderer = tusk::music::ModuleRenderer::Open(module, error);
  if (renderer == nullptr) return Fail(error);
  // The music starts as the show starts; its clock runs to the show's last retrace.
  const tusk::app::ShowTimeline timeline = tusk::app::MeasureTimeline({files, volume_path});
  if (timeline.scenes_played == 0) return Fail("the show over " + volume_path + " does not play");
  const uint64_t ticks = machine::UnitsAtRetrace(timeline.last + 1, machine::kTicksPerSecond) + 1 + kMarginTicks;
  std::vector<int16_t> samples(static_cast<size_t>(ticks * machine::kFramesPerTick * machine::kAudioChannels));
  renderer->Render(samples.data(), samples.size() / machine::kAudioChannels);
  if (!tusk::web_data::WriteOggOpus(out_path, samples, error)) return Fail(out_path + ": " + error);
  return 0;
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
  std::FILE* out = std::fopen(out_path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    return Fail("cannot write " + out_path);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "soundtrack") return Soundtrack(args[1], args[2], args[3]);
  if (args.size() == 2 && args[0] == "font") return Font(args[1]);
  std::fputs("usage: web-data soundtrack MODULE VOLUME OUT.ogg\n       web-data font OUT.bin\n", stderr);
  return 2;
}
