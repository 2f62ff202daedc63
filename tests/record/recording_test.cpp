// The program as a user runs it to record, to write frames and to take screenshots:
// what the files hold (checked with ffprobe and ffmpeg), that they are exactly what
// the display showed, that two runs agree, and that nothing half-made is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/recording.h"
#include "music/audio_timeline.h"
#include "platform/frame_writer.h"
#include "record_fixtures.h"

namespace tusk::testing {
namespace {

constexpr char kStartUp[] = "Waiting for Tonbox to start....\n\rGO!\r\nPress a key to end .";
constexpr double kRetraceSeconds = 1796.0 / 125875.0;

bool HaveFfmpeg() { return HaveProgram("ffmpeg") && HaveProgram("ffprobe"); }

uint64_t RetraceAt(double seconds) {
  return machine::RetraceAtMicroseconds(static_cast<uint64_t>(seconds * 1e6 + 0.5));
}

size_t Entries(const TempDir& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
}

TEST(Recording, AStretchIsOneFrameForEachRetraceAtTheExactRateWithSoundAsLong) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const RunResult r = RunTusk(dir, "--record part.mp4 --from 20 --to 23 --size 320x240");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUp) << "the console goes to standard output as always";
  EXPECT_EQ(r.err, "") << "no progress bar off a terminal";
  EXPECT_EQ(Entries(dir), 1u);

  const uint64_t frames = RetraceAt(23) - RetraceAt(20);  // 1612 - 1401
  auto video = ProbeStream(dir / "part.mp4", "v");
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["r_frame_rate"], "125875/1796");
  EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
  const double seconds = static_cast<double>(frames) * kRetraceSeconds;
  EXPECT_NEAR(std::atof(video["duration"].c_str()), seconds, 1e-4);
  auto sound = ProbeStream(dir / "part.mp4", "a");
  EXPECT_EQ(sound["codec_name"], "aac");
  EXPECT_NEAR(std::atof(sound["duration"].c_str()), seconds, 1e-3);
  EXPECT_NEAR(ProbeFormatDuration(dir / "part.mp4"), seconds, 1e-3);
}

TEST(Recording, TheWholeShowHasAFrameForEveryRetraceFromTheFirst) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const RunResult r = RunTusk(dir, "--record whole.mkv --size 64x48");
  ASSERT_EQ(r.status, 0) << r.err;
  // Retrace 0 (the screen before the show's first retrace) to the last one.
  const uint64_t retraces = DefaultShowLast() + 1;
  EXPECT_GT(retraces, 10000u);
  auto video = ProbeStream(dir / "whole.mkv", "v");
  EXPECT_EQ(video["nb_read_frames"], std::to_string(retraces));
  const double seconds = static_cast<double>(retraces) * kRetraceSeconds;
  EXPECT_EQ(ProbeStream(dir / "whole.mkv", "a")["codec_name"], "aac");
  // Matroska keeps times in whole milliseconds, and AAC codes whole blocks.
  EXPECT_NEAR(ProbeFormatDuration(dir / "whole.mkv"), seconds, 0.03);
  const double sound_seconds = static_cast<double>(DecodeAudio(dir / "whole.mkv").size() / 2) / 48000.0;
  EXPECT_NEAR(sound_seconds, seconds, 0.03);
}

struct Stretch {
  double from, to;
  const char* what;
};

TEST(Recording, ALosslessRecordingIsExactlyWhatTheDisplayShowedAndThePlayerPlayed) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const Stretch stretches[] = {
      {0, 0.6, "the start: the blank screen, then the panorama's first frames"},
      {30, 30.3, "the duck, turning"},
      {80.4, 80.7, "the text screen giving way to graphics"},
  };
  for (const Stretch& s : stretches) {
    TempDir dir;
    const std::string args = "--record exact.mkv --lossless --size 400x300 --from " + std::to_string(s.from) +
                             " --to " + std::to_string(s.to);
    const RunResult r = RunTusk(dir, args);
    ASSERT_EQ(r.status, 0) << s.what << ": " << r.err;
    const uint64_t from = RetraceAt(s.from);
    const uint64_t to = RetraceAt(s.to);
    const ReferenceRun reference = RunReference(from, to);
    ASSERT_EQ(reference.frames.size(), to - from);
    const auto decoded = DecodeFrames(dir / "exact.mkv", 400, 300);
    ASSERT_EQ(decoded.size(), to - from) << s.what;
    platform::FrameWriter composer(400, 300);
    for (size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_TRUE(decoded[i] == composer.Compose(reference.frames[i]).pixels) << s.what << ": retrace " << from + i;
    }
    const auto audio = DecodeAudio(dir / "exact.mkv");
    EXPECT_EQ(audio.size(), 2 * (music::TimelineFrameAtRetrace(to) - music::TimelineFrameAtRetrace(from))) << s.what;
    EXPECT_TRUE(audio == reference.audio) << s.what;
  }
}

TEST(Recording, TwoRecordingsOfTheShowAreTheSame) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  for (const char* name : {"one.mp4", "two.mp4"}) {
    const RunResult r = RunTusk(dir, std::string("--record ") + name + " --from 24 --to 26 --size 480x360");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Decoded frames and samples, hashed frame by frame, and the files byte for byte.
  int status = 0;
  auto hashes = [&](const char* name) {
    return Capture("ffmpeg -v error -i '" + (dir / name).string() + "' -f framemd5 -", status);
  };
  const auto one = hashes("one.mp4");
  EXPECT_GT(one.size(), 1000u);
  EXPECT_EQ(one, hashes("two.mp4"));
  EXPECT_TRUE(ReadFile(dir / "one.mp4") == ReadFile(dir / "two.mp4"));
}

TEST(Recording, AWebmHasVp9AndOpus) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const RunResult r = RunTusk(dir, "--record web.webm --from 8 --to 9 --size 320x240");
  ASSERT_EQ(r.status, 0) << r.err;
  auto video = ProbeStream(dir / "web.webm", "v");
  EXPECT_EQ(video["codec_name"], "vp9");
  EXPECT_EQ(video["nb_read_frames"], std::to_string(RetraceAt(9) - RetraceAt(8)));
  EXPECT_EQ(ProbeStream(dir / "web.webm", "a")["codec_name"], "opus");
}

TEST(Frames, EachRetracesPictureIsWrittenAsShownAllAtOneSizeAndNamedByItsRetrace) {
  // Across the switch from the text screen to graphics: the screen's own 320 x 200
  // unless a size is asked, the text screen's 720 x 400 fitted into it whole.
  struct Case {
    const char* size;
    int width;
    int height;
  };
  for (const Case& c : {Case{"", 320, 200}, Case{"--size 400x300", 400, 300}}) {
    TempDir dir;
    const RunResult r = RunTusk(dir, std::string("--frames shots --from 80.45 --to 80.6 ") + c.size);
    ASSERT_EQ(r.status, 0) << r.err;
    const uint64_t from = RetraceAt(80.45);
    const uint64_t to = RetraceAt(80.6);
    const ReferenceRun reference = RunReference(from, to, false);
    EXPECT_EQ(static_cast<uint64_t>(std::distance(std::filesystem::directory_iterator(dir / "shots"), {})), to - from);
    platform::FrameWriter composer(c.width, c.height);
    bool saw_text = false;
    bool saw_graphics = false;
    for (uint64_t retrace = from; retrace < to; ++retrace) {
      const platform::ScreenImage png = ReadPng(dir / "shots" / platform::FrameWriter::FrameFileName(retrace));
      const machine::DisplayFrame& shown = reference.frames[retrace - from];
      ASSERT_EQ(png.width, c.width) << retrace;
      ASSERT_EQ(png.height, c.height) << retrace;
      EXPECT_TRUE(png.pixels == composer.Compose(shown).pixels) << retrace;
      saw_text = saw_text || shown.mode == machine::VideoMode::Text;
      saw_graphics = saw_graphics || shown.mode == machine::VideoMode::Graphics;
      if (c.width == 320 && shown.mode == machine::VideoMode::Graphics) {
        platform::ScreenImage native;
        platform::RenderScreenImage(shown, native);
        EXPECT_TRUE(png.pixels == native.pixels) << "graphics at the screen's own size are the picture itself";
      }
    }
    EXPECT_TRUE(saw_text && saw_graphics);
  }
}

TEST(Screenshots, AtTheScreensOwnProportionsHoldThePictureWhole) {
  TempDir dir;
  const RunResult r = RunTusk(dir, "--screenshot 27.3 duck.png --screenshot 1:10 text.png --size 320x200");
  ASSERT_EQ(r.status, 0) << r.err;
  const ReferenceRun duck_run = RunReference(RetraceAt(27.3), RetraceAt(27.3) + 1, false);
  platform::ScreenImage native;
  platform::RenderScreenImage(duck_run.frames[0], native);
  const platform::ScreenImage duck_png = ReadPng(dir / "duck.png");
  EXPECT_EQ(duck_png.width, 320);
  EXPECT_TRUE(duck_png.pixels == native.pixels) << "no bars: the picture itself";
  // The text screen fills the 320 x 200 too: its first column and row are not bars.
  const platform::ScreenImage text_png = ReadPng(dir / "text.png");
  ASSERT_EQ(text_png.width, 320);
  const ReferenceRun text_run = RunReference(RetraceAt(70), RetraceAt(70) + 1, false);
  platform::FrameWriter composer(320, 200);
  EXPECT_TRUE(text_png.pixels == composer.Compose(text_run.frames[0]).pixels);
}

TEST(Screenshots, AreThePictureShownAtTheirMomentAtTheSizeAsked) {
  TempDir dir;
  const RunResult r = RunTusk(dir, "--screenshot 27.3 duck.png --screenshot 1:10 text.png --size 640x480");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUp);
  const uint64_t duck = RetraceAt(27.3);
  const uint64_t text = RetraceAt(70);
  const ReferenceRun duck_run = RunReference(duck, duck + 1, false);
  const ReferenceRun text_run = RunReference(text, text + 1, false);
  platform::FrameWriter composer(640, 480);
  const platform::ScreenImage duck_png = ReadPng(dir / "duck.png");
  ASSERT_EQ(duck_png.width, 640);
  EXPECT_TRUE(duck_png.pixels == composer.Compose(duck_run.frames[0]).pixels);
  const platform::ScreenImage text_png = ReadPng(dir / "text.png");
  ASSERT_EQ(text_png.height, 480);
  EXPECT_TRUE(text_png.pixels == composer.Compose(text_run.frames[0]).pixels);
  EXPECT_EQ(text_run.frames[0].mode, machine::VideoMode::Text);
}

TEST(Screenshots, PastTheEndOfTheShowAreRefused) {
  TempDir dir;
  const RunResult r = RunTusk(dir, "--screenshot 10 ok.png --screenshot 999 late.png");
  EXPECT_EQ(r.status, 4);
  char expected[120];
  std::snprintf(expected, sizeof expected, "tusk: the show ends at %.3f s, before the screenshot at 999.000 s\n",
                machine::RetraceSeconds(DefaultShowLast() + 1));
  EXPECT_EQ(r.err, expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "late.png"));
}

struct ExistingCase {
  const char* made;      // what is there before
  const char* args;
};

TEST(Outputs, ExistingFilesAreReplacedOnlyWithForce) {
  const ExistingCase cases[] = {
      {"a.mp4", "--record a.mp4 --from 1 --to 1.2 --size 64x48"},
      {"a.png", "--screenshot 1 a.png"},
      {"dir/000070.png", "--frames dir --from 1 --to 1.1"},
  };
  for (const ExistingCase& c : cases) {
    TempDir dir;
    std::filesystem::create_directories((dir / c.made).parent_path());
    WriteFile(dir / c.made, {'o', 'l', 'd'});
    const RunResult refused = RunTusk(dir, c.args);
    EXPECT_EQ(refused.status, 4) << c.args;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(dir / c.made), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.args;
    EXPECT_EQ(refused.out, "") << "refused before the show starts";
    const RunResult forced = RunTusk(dir, std::string(c.args) + " --force");
    EXPECT_EQ(forced.status, 0) << c.args << ": " << forced.err;
    EXPECT_GT(ReadFile(dir / c.made).size(), 3u) << c.args;
  }
}

TEST(Outputs, AShowThatFailsRecordsNothing) {
  TempDir dir;
  // No data volume here: the show stops with its message, and no file is made.
  const RunResult r = RunTusk(dir, "--data . --record a.mp4 --size 64x48");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Can't find Tusk.Vol"), std::string::npos);
  EXPECT_EQ(Entries(dir), 0u);
}

TEST(Outputs, LostConsoleTextSpoilsNoRecordingButIsSaid) {
  TempDir dir;
  const std::string command = "cd '" + dir.Path().string() + "' && '" + TuskBinary() + "' --data '" + BuildDir() +
                              "' --record a.mkv --from 3 --to 3.5 --size 64x48 >&- 2>err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 4);
  const auto err = ReadFile(dir / "err.txt");
  EXPECT_NE(std::string(err.begin(), err.end()).find("console messages were lost"), std::string::npos);
  EXPECT_GT(ReadFile(dir / "a.mkv").size(), 1000u);
}

TEST(Outputs, AnInterruptedRecordingLeavesNothing) {
  TempDir dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
    if (std::freopen("err.txt", "w", stderr) == nullptr) ::_exit(126);
    const std::string binary = TuskBinary();
    const std::string data = BuildDir();
    ::execl(binary.c_str(), binary.c_str(), "--data", data.c_str(), "--record", "a.mp4", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Wait until the recording is under way (its temporary file has grown), then Ctrl+C.
  bool recording = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!recording && std::chrono::steady_clock::now() < give_up) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      recording = recording || (name.rfind(".a.mp4.tusk-", 0) == 0 && entry.file_size() > 100000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(recording) << "the recording never got under way";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const auto err = ReadFile(dir / "err.txt");
  EXPECT_EQ(std::string(err.begin(), err.end()), "tusk: stopped; nothing recorded\n");
  std::filesystem::remove(dir / "err.txt");
  EXPECT_EQ(Entries(dir), 0u) << "neither the recording nor its temporary file";
}

}  // namespace
}  // namespace tusk::testing
