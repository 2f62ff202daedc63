// Reading module files and rendering them without dither.
#include "music/module_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/audio_timeline.h"
#include "music_fixtures.h"
#include "platform/os/posix_files.h"
#include "support/test_support.h"

namespace tusk::music {
namespace {

// Every case is refused with one line: a read failure gives "cannot read" and the system's own
// message, while a file that reads but won't load gives "cannot play" and a reason.
TEST(LoadModuleFile, RefusesWhatIsNotAReadableModuleWithOneLine) {
  platform::PosixFiles files;
  testing::TempDir dir;
  testing::WriteFile(dir / "empty.xm", {});
  testing::WriteFile(dir / "notes.txt", std::vector<uint8_t>(2000, 'a'));
  std::vector<uint8_t> truncated = testing::ShortModule();
  // Forty bytes end before the XM header's version field at bytes 58 and 59, so the file is not a
  // playable module.
  truncated.resize(40);
  testing::WriteFile(dir / "truncated.xm", truncated);
  struct Case {
    std::string path;
    std::string error;
  };
  const std::string d = dir.Path().string();
  const Case cases[] = {
      {d + "/missing.xm", "cannot read '" + d + "/missing.xm': No such file or directory"},
      {d, "cannot read '" + d + "': Is a directory"},
      {d + "/empty.xm", "cannot play '" + d + "/empty.xm': the file is empty"},
      {d + "/notes.txt", "cannot play '" + d + "/notes.txt': not a module libopenmpt can play"},
      {d + "/truncated.xm", "cannot play '" + d + "/truncated.xm': not a module libopenmpt can play"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(LoadModuleFile(files, c.path, bytes, error)) << c.path;
    EXPECT_EQ(error, c.error);
    // A message with a newline would break the single error line the caller prints.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(LoadModuleFile, ReadsAModuleWhole) {
  platform::PosixFiles files;
  testing::TempDir dir;
  testing::WriteFile(dir / "loop.xm", testing::ShortModule());
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(LoadModuleFile(files, (dir / "loop.xm").string(), bytes, error)) << error;
  EXPECT_EQ(bytes, testing::ShortModule());
}

TEST(ModuleRenderer, RendersTheSameSamplesEveryTimeAndLoops) {
  std::string error;
  auto a = ModuleRenderer::Open(testing::ShortModule(), error);
  auto b = ModuleRenderer::Open(testing::ShortModule(), error);
  ASSERT_NE(a, nullptr) << error;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->Format(), "xm");
  EXPECT_EQ(a->Title(), "test loop");
  // The module is 4 bars of 16 rows at 6 ticks a row, 384 ticks, which is 7.68 s at 50 ticks a
  // second.
  EXPECT_NEAR(a->DurationSeconds(), 4 * 16 * 6 / 50.0, 0.01);
  // Twice the module's length, in uneven pieces for one and whole for the other.
  const size_t frames = 2 * 4 * 16 * 6 * machine::kFramesPerTick;
  std::vector<int16_t> whole(frames * 2), pieces(frames * 2);
  b->Render(whole.data(), frames);
  size_t done = 0;
  // Chunk sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 1656 and onwards, uneven and under 4094;
  // the min trims the last one to what is left.
  for (size_t step = 1; done < frames; step = step * 3 % 4093 + 1) {
    const size_t n = std::min(step, frames - done);
    a->Render(pieces.data() + done * 2, n);
    done += n;
  }
  // Matching only holds if the renderer keeps its position between calls, so piecewise rendering
  // gives the same samples as one call.
  EXPECT_EQ(pieces, whole);
  const size_t loop = frames / 2;
  EXPECT_GT(testing::Rms(whole, 0, loop), 500.0);
  // The second half is the module's second time through, so sound there shows it loops rather than
  // ending.
  EXPECT_GT(testing::Rms(whole, loop, frames), 500.0) << "the second time round plays too";
}

}  // namespace
}  // namespace tusk::music
