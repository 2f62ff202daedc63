// --watch in the terminal: while the show plays from a folder tusk-vol extract made, a
// picture that no longer builds is said in one line and the show goes on; the picture
// painted over is shown once the scene starts again with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

// A show watched in the terminal, in a tmux session of 100 x 30 cells, run from a
// temporary folder; standard error goes to err.txt and the exit status to status.
class TerminalWatch : public ::testing::Test {
 protected:
  // Runs `command` in the folder and waits for the show's screen.
  void Start(const std::string& command) {
    const std::string script = RecordingScript(dir_.Path(), command);
    WriteFile(dir_ / "run.sh", std::vector<uint8_t>(script.begin(), script.end()));
    tmux_ = std::make_unique<TmuxSession>(100, 30, dir_ / "run.sh");
    ASSERT_TRUE(tmux_->Started());
    ASSERT_TRUE(WaitUntil([&] { return tmux_->Format("#{alternate_on}") == "1"; }, [&] { return Ended(); }))
        << tmux_->Capture().Text();
  }
  bool Ended() const { return !ReadText(dir_ / "status").empty(); }
  // The default volume extracted into the folder `name`.
  int Extract(const std::string& name) const {
    const fs::path build = BuildDir();
    return RunCommandIn(
               dir_, "'" + (build / "tusk-vol").string() + "' extract '" + (build / "tusk.vol").string() + "' " + name)
        .status;
  }
  // Ctrl+C ends the program as an interrupted one.
  void Interrupt() {
    tmux_->SendKeys("C-c");
    std::string status;
    ASSERT_TRUE(WaitUntil([&] { return !(status = ReadText(dir_ / "status")).empty(); }));
    EXPECT_EQ(status, "130\n");
  }

  TempDir dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(TerminalWatch, AChangeThatDoesNotBuildIsSaidAndOneThatDoesIsShownFromTheScenesBeginning) {
  ASSERT_EQ(Extract("art"), 0);
  // Into the closing picture (entry 4), which stays on the screen for half a minute.
  ASSERT_NO_FATAL_FAILURE(
      Start("env -u DISPLAY -u WAYLAND_DISPLAY '" + TuskBinary() +
            "' --display=terminal --colors 24bit --mute --watch --data art --start 2:26 2>err.txt"));
  const auto ended = [&] { return Ended(); };

  // The edit to come, made beside the folder.
  const fs::path original = dir_ / "original.png";
  ASSERT_EQ(Extract("again"), 0);
  fs::copy_file(dir_ / "again" / "04-closing.png", original);
  const uint32_t colour = PaintInBrightest(original);
  // Not a PNG any more: said, and the show plays on.
  WriteFile(dir_ / "art" / "broken.png", {1, 2, 3});
  fs::rename(dir_ / "art" / "broken.png", dir_ / "art" / "04-closing.png");
  std::string err;
  ASSERT_TRUE(WaitUntil([&] { return (err = ReadText(dir_ / "err.txt")).find('\n') != std::string::npos; }, ended))
      << err;
  EXPECT_EQ(err, "tusk: art/04-closing.png is not a PNG file; the show goes on as it was\n");
  EXPECT_FALSE(ended());

  // Painted over: the scene starts again, and its picture is the new one.
  EXPECT_LT(CellsShowing(tmux_->Capture(), colour), 100 * 30 / 2) << "the old picture is not painted";
  fs::rename(original, dir_ / "art" / "04-closing.png");
  ASSERT_TRUE(WaitUntil([&] { return SaysRestarted(ReadText(dir_ / "err.txt")); }, ended))
      << ReadText(dir_ / "err.txt");
  TerminalScreenState screen;
  ASSERT_TRUE(WaitUntil(
      [&] {
        screen = tmux_->Capture();
        return CellsShowing(screen, colour) > screen.columns * screen.rows / 2;
      },
      ended))
      << screen.Text();
  Interrupt();
}

// The music is watched too: a module that no longer plays is said, and one that plays
// again starts the scene on the screen again.
TEST_F(TerminalWatch, TheMusicIsWatchedWithTheData) {
  WriteFile(dir_ / "tusk.vol", BuildTestVolume());
  const std::vector<uint8_t> song = ReadFile(fs::path(BuildDir()) / "tusk.xm");
  WriteFile(dir_ / "song.xm", song);
  ASSERT_NO_FATAL_FAILURE(Start("env -u DISPLAY -u WAYLAND_DISPLAY '" + TuskBinary() +
                                "' --display=terminal --mute --watch --music song.xm --start 2:26 2>err.txt"));
  const auto ended = [&] { return Ended(); };

  WriteFile(dir_ / "notes.txt", std::vector<uint8_t>(3000, 'x'));
  fs::rename(dir_ / "notes.txt", dir_ / "song.xm");
  const std::string refused =
      "tusk: cannot play 'song.xm': not a module libopenmpt can play; the show goes on as it was\n";
  ASSERT_TRUE(WaitUntil([&] { return ReadText(dir_ / "err.txt") == refused; }, ended)) << ReadText(dir_ / "err.txt");

  WriteFile(dir_ / "again.xm", song);
  fs::rename(dir_ / "again.xm", dir_ / "song.xm");
  ASSERT_TRUE(WaitUntil([&] { return SaysRestarted(ReadText(dir_ / "err.txt").substr(refused.size())); }, ended))
      << ReadText(dir_ / "err.txt");
  Interrupt();
}

}  // namespace
}  // namespace tusk::testing
