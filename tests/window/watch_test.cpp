// --watch in a window: while the show plays from a volume file, a new volume put in its
// place starts the scene on the screen again, and its new picture is what F12 saves.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "window_support/painted_picture.h"
#include "window_support/window_fixture.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pixels of an RGB PNG as 0xRRGGBB; empty when it cannot be read.
std::vector<uint32_t> ReadRgbPixels(const fs::path& file) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, file.c_str()) == 0) return {};
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) return {};
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
    pixels.push_back(static_cast<uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
  }
  return pixels;
}

class WindowWatch : public WindowProgramTest {};

TEST_F(WindowWatch, ANewVolumeInPlaceStartsTheSceneAgainWithItsPicture) {
  TempDir dir;
  const std::string tusk_vol = "'" + (fs::path(BuildDir()) / "tusk-vol").string() + "' ";
  ASSERT_EQ(RunCommandIn(dir, tusk_vol + "extract '" + (fs::path(BuildDir()) / "tusk.vol").string() + "' art").status,
            0);
  fs::create_directory(dir / "vol");
  ASSERT_EQ(RunCommandIn(dir, tusk_vol + "build art -o vol/tusk.vol").status, 0);
  // The closing picture (entry 4) painted over, built beside the volume played.
  const uint32_t colour = PaintInBrightest(dir / "art" / "04-closing.png");
  ASSERT_EQ(RunCommandIn(dir, tusk_vol + "build art -o new.vol").status, 0);

  const pid_t pid = StartTusk(dir, {"--data", "vol", "--watch", "--start", "2:26"});
  ASSERT_TRUE(WaitForWindow(pid)) << ReadText(dir / "stderr.bin");
  fs::rename(dir / "new.vol", dir / "vol" / "tusk.vol");
  // Watching starts again: from the closing picture's beginning, or (on a machine so
  // busy that the show had not reached 2:26 yet) from 2:26 again.
  const std::string restarted = "tusk: the files changed: ";
  std::string err;
  while ((err = ReadText(dir / "stderr.bin")).find(restarted) == std::string::npos) {
    ASSERT_FALSE(HasEnded(pid)) << err;
    std::this_thread::sleep_for(20ms);
  }
  // F12 until a picture saved after the new start shows the painted picture.
  const std::regex saved("tusk: saved (tusk-[0-9]+(-[0-9]+)?\\.png)\n");
  bool shown = false;
  size_t looked = err.find(restarted) + restarted.size();
  while (!shown) {
    ASSERT_FALSE(HasEnded(pid)) << ReadText(dir / "stderr.bin");
    PressKey("F12");
    std::this_thread::sleep_for(100ms);
    err = ReadText(dir / "stderr.bin");
    for (auto it = std::sregex_iterator(err.begin() + static_cast<std::ptrdiff_t>(looked), err.end(), saved);
         it != std::sregex_iterator(); ++it) {
      const std::vector<uint32_t> pixels = ReadRgbPixels(dir / (*it)[1].str());
      size_t painted = 0;
      for (const uint32_t pixel : pixels) painted += NearColour(pixel, colour);
      shown = shown || (!pixels.empty() && painted > pixels.size() / 2);
    }
    looked = err.size();
  }
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(WaitForExit(pid), 0);
}

}  // namespace
}  // namespace tusk::testing
