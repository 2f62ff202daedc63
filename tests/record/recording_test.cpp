// The program as a user runs it to record, to write frames and to take screenshots:
// what the files hold (checked with ffprobe and ffmpeg), that they are exactly what
// the display showed, that two runs agree, and that nothing half-made is left.
#include "app/recording.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "machine/audio_timeline.h"
#include "platform/record/frame_writer.h"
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

// The retraces of [from, to) where the picture differs from the one before (the
// first always), counted from `from`: where a recording that encodes each picture
// once begins a frame, beside its first twenty and last three retraces.
std::vector<uint64_t> FrameStarts(const ReferenceRun& run) {
  std::vector<uint64_t> starts;
  platform::ScreenImage before;
  platform::ScreenImage now;
  const size_t count = run.frames.size();
  for (size_t i = 0; i < count; ++i) {
    platform::RenderScreenImage(run.frames[i], now);
    const bool changed = i == 0 || now.width != before.width || now.pixels != before.pixels;
    if (changed || i < platform::kLeadFrames || i + platform::kTailFrames >= count) starts.push_back(i);
    std::swap(now, before);
  }
  return starts;
}

TEST(Recording, AStretchHasEachRetraceAtItsExactTimeWithSoundAsLong) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const uint64_t frames = RetraceAt(23) - RetraceAt(20);  // 1612 - 1401
  for (const char* mode : {"", "--every-retrace"}) {
    TempDir dir;
    const RunResult r = RunTusk(dir, std::string("--record part.mp4 --from 20 --to 23 --size 320x240 ") + mode);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kStartUp) << "the console goes to standard output as always";
    EXPECT_EQ(r.err, "") << "no progress bar off a terminal";
    EXPECT_EQ(Entries(dir), 1u);

    auto video = ProbeStream(dir / "part.mp4", "v");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["r_frame_rate"], "125875/1796");
    if (*mode != '\0') {
      EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
      EXPECT_EQ(video["avg_frame_rate"], "125875/1796");
    } else {
      // The duck turns every few retraces over the still panorama.
      EXPECT_LT(std::atoi(video["nb_read_frames"].c_str()), static_cast<int>(frames / 2));
    }
    const double seconds = static_cast<double>(frames) * kRetraceSeconds;
    EXPECT_NEAR(std::atof(video["duration"].c_str()), seconds, 1e-4) << mode;
    auto sound = ProbeStream(dir / "part.mp4", "a");
    EXPECT_EQ(sound["codec_name"], "aac");
    EXPECT_NEAR(std::atof(sound["duration"].c_str()), seconds, 1e-3);
    EXPECT_NEAR(ProbeFormatDuration(dir / "part.mp4"), seconds, 1e-3);
    // An editor's view: converted to a constant rate of one frame a retrace (FFmpeg's
    // fps filter), every retrace is there with the picture the recording shows then.
    const std::vector<std::string> stored = FrameHashes(dir / "part.mp4", "-fps_mode passthrough");
    const std::vector<uint64_t> starts = FrameRetraces(dir / "part.mp4");
    ASSERT_EQ(stored.size(), starts.size());
    const std::vector<std::string> constant = FrameHashes(dir / "part.mp4", "-vf fps=125875/1796");
    ASSERT_EQ(constant.size(), frames) << mode;
    for (uint64_t retrace = 0; retrace < frames; ++retrace) {
      const auto shown = std::upper_bound(starts.begin(), starts.end(), retrace) - starts.begin() - 1;
      EXPECT_EQ(constant[retrace], stored[static_cast<size_t>(shown)]) << mode << ": retrace " << retrace;
    }
  }
}

// Where each picture of the whole show begins, run in this process: the retraces whose
// picture differs from the one before, from retrace 0 (the screen before the show).
class PictureStarts final : public machine::Display {
 public:
  void Present(const machine::DisplayFrame& frame) override {
    platform::RenderScreenImage(frame, now_);
    if (starts.empty() || now_.width != before_.width || now_.pixels != before_.pixels) starts.push_back(frame.retrace);
    std::swap(now_, before_);
    last = frame.retrace;
  }
  std::vector<uint64_t> starts;
  uint64_t last = 0;

 private:
  platform::ScreenImage now_;
  platform::ScreenImage before_;
};

TEST(Recording, TheWholeShowBeginsAFrameWhereverThePictureChangesAndHoldsTheLastToTheEnd) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  PictureStarts pictures;
  {
    DefaultData data;
    app::UnseenShow show(data.Unseen(), pictures);
    pictures.Present(show.Get().Video().CurrentFrame());
    show.Get().Run();
  }
  const uint64_t retraces = pictures.last + 1;
  EXPECT_GT(retraces, 10000u);
  // Nearly half of the show's retraces show the picture of the one before.
  EXPECT_LT(pictures.starts.size(), retraces * 2 / 3);
  std::vector<uint64_t> expected;
  for (const uint64_t start : pictures.starts) {
    if (start >= platform::kLeadFrames && start + platform::kTailFrames < retraces) expected.push_back(start);
  }
  for (uint64_t r = 0; r < platform::kLeadFrames; ++r) {
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(r), r);
  }
  for (uint64_t r = retraces - platform::kTailFrames; r < retraces; ++r) expected.push_back(r);

  TempDir dir;
  const RunResult r = RunTusk(dir, "--record whole.mkv --size 64x48");
  ASSERT_EQ(r.status, 0) << r.err;
  const TimedFrames decoded = DecodeTimedFrames(dir / "whole.mkv", 64, 48);
  EXPECT_EQ(decoded.pictures.size(), decoded.retraces.size());
  EXPECT_TRUE(decoded.retraces == expected) << decoded.retraces.size() << " frames, " << expected.size()
                                            << " expected; the last begins at " << decoded.retraces.back();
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
    const TimedFrames decoded = DecodeTimedFrames(dir / "exact.mkv", 400, 300);
    ASSERT_EQ(decoded.pictures.size(), decoded.retraces.size()) << s.what;
    EXPECT_EQ(decoded.retraces, FrameStarts(reference)) << s.what;
    platform::FrameWriter composer(400, 300);
    for (uint64_t i = 0; i < to - from; ++i) {
      EXPECT_TRUE(decoded.At(i) == composer.Compose(reference.frames[i]).pixels) << s.what << ": retrace " << from + i;
    }
    const auto audio = DecodeAudio(dir / "exact.mkv");
    EXPECT_EQ(audio.size(), 2 * (machine::TimelineFrameAtRetrace(to) - machine::TimelineFrameAtRetrace(from)))
        << s.what;
    EXPECT_TRUE(audio == reference.audio) << s.what;
  }
}

TEST(Recording, EveryRetraceOfADefaultRecordingIsItsScreenshotAsTheEncoderKeepsIt) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // A moment of every scene at the default size and quality, held pictures among
  // them; each retrace decoded against the picture --screenshot gives of it.
  const Stretch stretches[] = {
      {0.45, 0.6, "the blank text screen, then the panorama's first frames"},
      {10, 10.15, "the panorama"},
      {27, 27.15, "the duck"},
      {38, 38.15, "the rocket"},
      {46.5, 46.65, "the alternating pictures"},
      {50, 51, "the still picture, held"},
      {55, 55.15, "the white pulses"},
      {65.1, 65.4, "the firmware screen, its cursor blinking"},
      {80.45, 80.6, "the text screen giving way to colour cycling"},
      {90, 90.15, "colour cycling"},
      {120, 120.15, "the banded reveal"},
      {160, 161, "the closing picture, held"},
  };
  // Constant quality 18 keeps each retrace within 32 dB of its picture (the first
  // picture after a cut is the least, about 33 dB; the rest 38 dB and more), and most
  // of them within 40 dB.
  constexpr double kLeastPsnr = 32.0;
  constexpr double kMedianPsnr = 40.0;
  std::vector<double> psnrs;
  size_t held = 0;
  for (const Stretch& s : stretches) {
    TempDir dir;
    const RunResult r =
        RunTusk(dir, "--record moment.mp4 --from " + std::to_string(s.from) + " --to " + std::to_string(s.to));
    ASSERT_EQ(r.status, 0) << s.what << ": " << r.err;
    const uint64_t from = RetraceAt(s.from);
    const uint64_t to = RetraceAt(s.to);
    const ReferenceRun reference = RunReference(from, to, false);
    ASSERT_EQ(reference.frames.size(), to - from);
    const TimedFrames decoded = DecodeTimedFrames(dir / "moment.mp4", 1600, 1200);
    ASSERT_EQ(decoded.pictures.size(), decoded.retraces.size()) << s.what;
    const std::vector<uint64_t> starts = FrameStarts(reference);
    ASSERT_EQ(decoded.retraces, starts) << s.what << ": a frame where the picture changes, and only there";
    held += (to - from) - starts.size();
    platform::FrameWriter screenshot(1600, 1200);
    for (uint64_t i = 0; i < to - from; ++i) {
      // Between the starts checked above, both the screenshot and the frame shown
      // stay as they were: the comparison too.
      const bool start = std::binary_search(starts.begin(), starts.end(), i);
      psnrs.push_back(start ? Psnr(screenshot.Compose(reference.frames[i]).pixels, decoded.At(i)) : psnrs.back());
      EXPECT_GE(psnrs.back(), kLeastPsnr) << s.what << ": retrace " << from + i;
    }
  }
  EXPECT_GT(held, 40u) << "held pictures are among the retraces compared";
  std::sort(psnrs.begin(), psnrs.end());
  EXPECT_GE(psnrs[psnrs.size() / 2], kMedianPsnr) << "the median";
  std::printf("PSNR of %zu retraces: least %.2f dB, median %.2f dB\n", psnrs.size(), psnrs.front(),
              psnrs[psnrs.size() / 2]);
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
  const ReferenceRun reference = RunReference(RetraceAt(8), RetraceAt(9), false);
  const TimedFrames decoded = DecodeTimedFrames(dir / "web.webm", 320, 240);
  EXPECT_EQ(video["nb_read_frames"], std::to_string(decoded.retraces.size()));
  EXPECT_EQ(decoded.retraces, FrameStarts(reference));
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

// Known before the show: refused at once, as a bad command line, with nothing written
// (not even the screenshot that could be made).
TEST(Screenshots, PastTheEndOfTheShowAreRefusedBeforeTheShow) {
  TempDir dir;
  const RunResult r = RunTusk(dir, "--screenshot 10 ok.png --screenshot 999 late.png");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tusk: --screenshot 999 is at or past the end of the show (172.99 s)\n");
  EXPECT_EQ(machine::RetraceMillisecondsUp(DefaultShowLast() + 1), 172987u) << "the end said, rounded up";
  EXPECT_EQ(r.out, "") << "nothing played";
  EXPECT_EQ(Entries(dir), 0u) << "nothing written";
}

struct ExistingCase {
  const char* made;  // what is there before
  const char* args;
};

TEST(Outputs, ExistingFilesAreReplacedOnlyWithForce) {
  const ExistingCase cases[] = {
      {"a.mp4", "--record a.mp4 --from 1 --to 1.2 --size 64x48"},
      {"a.gif", "--record a.gif --from 1 --to 1.2 --size 64x48"},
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
  // Wait until the recording is under way (its temporary file has grown), then Ctrl+C:
  // however slowly a busy machine records, the whole show takes far longer than that.
  bool recording = false;
  bool ended = false;
  while (!recording && !ended) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      std::error_code gone;
      recording = recording || (name.rfind(".a.mp4.tusk-", 0) == 0 && entry.file_size(gone) > 100000 && !gone);
    }
    siginfo_t info{};
    ended = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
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
