// The page's data that web-data makes in the build: the text screen's font is the one
// the native display draws with, and the soundtrack is the native player's music from
// its very first sample, for as long as the show lasts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "machine/audio_timeline.h"
#include "music/module_renderer.h"
#include "platform/os/posix_files.h"
#include "platform/text/cp437.h"
#include "platform/text/text_font.h"
#include "show/unseen_show.h"
#include "support/test_support.h"
#include "tool_run.h"
#include "web/page_font.h"

namespace tusk::testing {
namespace {

TEST(WebData, TheFontIsTheNativeDisplaysGlyphsAndCodePage) {
  const std::vector<uint8_t> bytes = ReadFile(BuildPath() / web::kPageFontName);
  ASSERT_EQ(bytes.size(), web::kPageFontBytes);
  machine::GlyphTable glyphs{};
  ASSERT_TRUE(web::ReadPageFont(bytes.data(), bytes.size(), glyphs));
  EXPECT_EQ(glyphs, platform::Cp437Font().glyphs);
  EXPECT_NE(glyphs['A'], machine::GlyphRows{}) << "a real font, not blank cells";
  for (size_t b = 0; b < 256; ++b) {
    const size_t at = web::kPageFontGlyphBytes + b * 4;
    const uint32_t c =
        bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
    EXPECT_EQ(c, static_cast<uint32_t>(platform::Cp437().unicode[b])) << "byte " << b;
  }
}

// Interleaved stereo as one channel of sums, as doubles.
std::vector<double> Mono(const int16_t* interleaved, size_t frames) {
  std::vector<double> mono(frames);
  for (size_t i = 0; i < frames; ++i) mono[i] = static_cast<double>(interleaved[2 * i]) + interleaved[2 * i + 1];
  return mono;
}

TEST(WebData, TheSoundtrackIsTheNativePlayersMusicFromItsFirstSample) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg decodes the soundtrack here";
  TempDir dir;
  const RunResult decoded =
      RunCommandIn(dir, "ffmpeg -v error -i '" + (BuildPath() / "tusk.ogg").string() + "' -f s16le -ac 2 -ar 48000 -");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  ASSERT_EQ(decoded.out.size() % 4, 0u);
  const size_t frames = decoded.out.size() / 4;
  std::vector<int16_t> heard(frames * 2);
  std::memcpy(heard.data(), decoded.out.data(), decoded.out.size());

  // Whole ticks, the whole show and at most half a minute more.
  platform::PosixFiles files;
  const app::ShowTimeline timeline = app::MeasureTimeline({files, (BuildPath() / "tusk.vol").string()});
  const uint64_t show_frames = machine::UnitsAtRetrace(timeline.last + 1, machine::kSampleRateHz);
  EXPECT_EQ(frames % machine::kFramesPerTick, 0u);
  EXPECT_GE(frames, show_frames);
  EXPECT_LE(frames, show_frames + 30 * machine::kSampleRateHz);

  // The native player's samples, as the module renderer makes them.
  const std::vector<uint8_t> module = ReadFile(BuildPath() / "tusk.xm");
  std::string error;
  auto renderer = music::ModuleRenderer::Open(module, error);
  ASSERT_NE(renderer, nullptr) << error;
  constexpr size_t kCompared = 3 * machine::kSampleRateHz;
  std::vector<int16_t> played(kCompared * 2);
  renderer->Render(played.data(), kCompared);
  const std::vector<double> a = Mono(played.data(), kCompared);
  const std::vector<double> b = Mono(heard.data(), kCompared);

  // They line up best with no shift at all (within a millisecond either way)...
  constexpr int kMostShift = 48;
  int best_shift = 0;
  double best = -1;
  for (int shift = -kMostShift; shift <= kMostShift; ++shift) {
    double sum = 0;
    for (size_t i = kMostShift; i + kMostShift < kCompared; ++i)
      sum += a[i] * b[static_cast<size_t>(static_cast<long>(i) + shift)];
    if (sum > best) {
      best = sum;
      best_shift = shift;
    }
  }
  EXPECT_EQ(best_shift, 0);
  // ...and there the compressed music is the music, well above its coding noise.
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < kCompared; ++i) {
    signal += a[i] * a[i];
    noise += (a[i] - b[i]) * (a[i] - b[i]);
  }
  ASSERT_GT(signal, 0);
  EXPECT_GT(10 * std::log10(signal / noise), 20.0) << "signal to noise, dB";
}

}  // namespace
}  // namespace tusk::testing
