// --watch in the terminal: while the show plays from a folder tusk-vol extract made, a
// picture that no longer builds is said in one line and the show goes on; the picture
// painted over is shown once the scene starts again with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "tmux_session.h"
#include "window_support/painted_picture.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;

// What is said when the files changed: the scene on the screen starts again, or, when
// the change came before a late start was shown (on a busy machine), watching does.
bool SaysRestarted(const std::string& err) {
  return err.find(
             "tusk: the files changed: the scene \"closing picture\" starts again from its beginning with "
             "them\n") != std::string::npos ||
         err.find("tusk: the files changed: watching starts again with them\n") != std::string::npos;
}

// How many of the screen's half-block cells show `colour` in either half.
int CellsShowing(const TerminalScreenState& screen, uint32_t colour) {
  int showing = 0;
  for (const ScreenCell& cell : screen.cells) showing += NearColour(cell.bg, colour) || NearColour(cell.fg, colour);
  return showing;
}

TEST(TerminalWatch, AChangeThatDoesNotBuildIsSaidAndOneThatDoesIsShownFromTheScenesBeginning) {
  TempDir dir;
  const RunResult extracted = RunCommandIn(dir, "'" + (fs::path(BuildDir()) / "tusk-vol").string() + "' extract '" +
                                                    (fs::path(BuildDir()) / "tusk.vol").string() + "' art");
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // Into the closing picture (entry 4), which stays on the screen for half a minute.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + TuskBinary() +
                              "' --display=terminal --colors 24bit --mute --watch --data art --start 2:26 2>err.txt";
  const std::string script = RecordingScript(dir.Path(), command);
  WriteFile(dir / "run.sh", std::vector<uint8_t>(script.begin(), script.end()));
  TmuxSession tmux(100, 30, dir / "run.sh");
  ASSERT_TRUE(tmux.Started());
  const auto ended = [&] { return !ReadText(dir / "status").empty(); };
  ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{alternate_on}") == "1"; }, ended)) << tmux.Capture().Text();

  // The edit to come, made beside the folder.
  const fs::path original = dir / "original.png";
  ASSERT_EQ(RunCommandIn(dir, "'" + (fs::path(BuildDir()) / "tusk-vol").string() + "' extract '" +
                                  (fs::path(BuildDir()) / "tusk.vol").string() + "' again")
                .status,
            0);
  fs::copy_file(dir / "again" / "04-closing.png", original);
  const uint32_t colour = PaintInBrightest(original);
  // Not a PNG any more: said, and the show plays on.
  WriteFile(dir / "art" / "broken.png", {1, 2, 3});
  fs::rename(dir / "art" / "broken.png", dir / "art" / "04-closing.png");
  std::string err;
  ASSERT_TRUE(WaitUntil([&] { return (err = ReadText(dir / "err.txt")).find('\n') != std::string::npos; }, ended))
      << err;
  EXPECT_EQ(err, "tusk: art/04-closing.png is not a PNG file; the show goes on as it was\n");
  EXPECT_FALSE(ended());

  // Painted over: the scene starts again, and its picture is the new one.
  EXPECT_LT(CellsShowing(tmux.Capture(), colour), 100 * 30 / 2) << "the old picture is not painted";
  fs::rename(original, dir / "art" / "04-closing.png");
  ASSERT_TRUE(WaitUntil([&] { return SaysRestarted(ReadText(dir / "err.txt")); }, ended)) << ReadText(dir / "err.txt");
  TerminalScreenState screen;
  ASSERT_TRUE(WaitUntil(
      [&] {
        screen = tmux.Capture();
        return CellsShowing(screen, colour) > screen.columns * screen.rows / 2;
      },
      ended))
      << screen.Text();
  tmux.SendKeys("C-c");
  std::string status;
  ASSERT_TRUE(WaitUntil([&] { return !(status = ReadText(dir / "status")).empty(); }));
  EXPECT_EQ(status, "130\n");
}

// The music is watched too: a module that no longer plays is said, and one that plays
// again starts the scene on the screen again.
TEST(TerminalWatch, TheMusicIsWatchedWithTheData) {
  TempDir dir;
  WriteFile(dir / "tusk.vol", BuildTestVolume());
  const std::vector<uint8_t> song = ReadFile(fs::path(BuildDir()) / "tusk.xm");
  WriteFile(dir / "song.xm", song);
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + TuskBinary() +
                              "' --display=terminal --mute --watch --music song.xm --start 2:26 2>err.txt";
  const std::string script = RecordingScript(dir.Path(), command);
  WriteFile(dir / "run.sh", std::vector<uint8_t>(script.begin(), script.end()));
  TmuxSession tmux(100, 30, dir / "run.sh");
  ASSERT_TRUE(tmux.Started());
  const auto ended = [&] { return !ReadText(dir / "status").empty(); };
  ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{alternate_on}") == "1"; }, ended)) << tmux.Capture().Text();

  WriteFile(dir / "notes.txt", std::vector<uint8_t>(3000, 'x'));
  fs::rename(dir / "notes.txt", dir / "song.xm");
  const std::string refused =
      "tusk: cannot play 'song.xm': not a module libopenmpt can play; the show goes on as it was\n";
  ASSERT_TRUE(WaitUntil([&] { return ReadText(dir / "err.txt") == refused; }, ended)) << ReadText(dir / "err.txt");

  WriteFile(dir / "again.xm", song);
  fs::rename(dir / "again.xm", dir / "song.xm");
  ASSERT_TRUE(WaitUntil([&] { return SaysRestarted(ReadText(dir / "err.txt").substr(refused.size())); }, ended))
      << ReadText(dir / "err.txt");
  tmux.SendKeys("C-c");
  std::string status;
  ASSERT_TRUE(WaitUntil([&] { return !(status = ReadText(dir / "status")).empty(); }));
  EXPECT_EQ(status, "130\n");
}

}  // namespace
}  // namespace tusk::testing
