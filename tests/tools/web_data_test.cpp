// What web-data makes: the page's text screen font is the one the native display draws
// with, and its music is the native player's rendering of a module, sample for sample.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/audio_timeline.h"
#include "music/module_renderer.h"
#include "platform/text/cp437.h"
#include "platform/text/text_font.h"
#include "support/test_support.h"
#include "tool_run.h"
#include "web/page_font.h"

namespace tusk::testing {
namespace {

// The page font file holds the glyph table first and then, from kPageFontGlyphBytes on, 256
// four-byte code points, one for each byte value; both halves are checked against the native
// display's tables.
TEST(WebData, TheFontIsTheNativeDisplaysGlyphsAndCodePage) {
  const std::vector<uint8_t> bytes = ReadFile(BuildPath() / web::kPageFontName);
  ASSERT_EQ(bytes.size(), web::kPageFontBytes);
  machine::GlyphTable glyphs{};
  ASSERT_TRUE(web::ReadPageFont(bytes.data(), bytes.size(), glyphs));
  EXPECT_EQ(glyphs, platform::Cp437Font().glyphs);
  // Equality alone would also pass if both tables were empty; a non-empty 'A' shows real glyphs
  // were read.
  EXPECT_NE(glyphs['A'], machine::GlyphRows{}) << "a real font, not blank cells";
  for (size_t b = 0; b < 256; ++b) {
    const size_t at = web::kPageFontGlyphBytes + b * 4;
    // Code points are stored low byte first, so the bytes 0x41 0 0 0 give 0x41. The top byte is
    // widened to uint32_t before its shift, so a byte of 128 or more cannot reach the sign bit of
    // an int.
    const uint32_t c =
        bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
    EXPECT_EQ(c, static_cast<uint32_t>(platform::Cp437().unicode[b])) << "byte " << b;
  }
}

TEST(WebData, MusicIsTheNativePlayersRenderingOfTheModule) {
  TempDir dir;
  const std::filesystem::path module = BuildPath() / "tusk.xm";
  const ToolResult run = RunProgram(BuildPath() / "web-data",
                                    "music '" + module.string() + "' 2 '" + (dir / "music.raw").string() + "'", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> bytes = ReadFile(dir / "music.raw");
  // The length argument 2 asks for two seconds, which is this many frames at the native rate.
  constexpr size_t kFrames = 2 * machine::kSampleRateHz;
  // The raw file is interleaved 16-bit samples and nothing else, so its size must be frames times
  // channels times two bytes exactly.
  ASSERT_EQ(bytes.size(), kFrames * machine::kAudioChannels * sizeof(int16_t));
  std::vector<int16_t> written(kFrames * machine::kAudioChannels);
  std::memcpy(written.data(), bytes.data(), bytes.size());

  std::string error;
  auto renderer = music::ModuleRenderer::Open(ReadFile(module), error);
  ASSERT_NE(renderer, nullptr) << error;
  std::vector<int16_t> played(written.size());
  // A fresh renderer over the same module bytes renders from the start; matching it sample for
  // sample means web-data skipped and changed nothing.
  renderer->Render(played.data(), kFrames);
  EXPECT_EQ(written, played);
  EXPECT_NE(played, std::vector<int16_t>(played.size(), 0)) << "music, not silence";
}

TEST(WebData, MusicRefusesWhatTheNativePlayerRefuses) {
  TempDir dir;
  const std::string text = "not music";
  WriteFile(dir / "notes.txt", std::vector<uint8_t>(text.begin(), text.end()));
  const ToolResult run = RunProgram(BuildPath() / "web-data", "music notes.txt 2 out.raw", dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "web-data: cannot play 'notes.txt': not a module libopenmpt can play\n");
  // A refused module leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.raw"));
}

}  // namespace
}  // namespace tusk::testing
