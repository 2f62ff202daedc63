// The recorder on its own: which files it makes and how, exact pictures and sound in
// a lossless recording, the stream facts of an ordinary one, same input same bytes,
// and nothing left behind when a recording does not complete.
#include "platform/record/video_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/record/frame_writer.h"
#include "record_fixtures.h"

namespace tusk::platform {
namespace {

using testing::TempDir;

// A few different pictures: graphics with random pixels and palettes, and a text
// screen with a blinking cursor.
std::vector<machine::DisplayFrame> SampleFrames(int count) {
  // A fixed seed makes every call return the same pictures for the same count, and a shorter call
  // is a prefix of a longer one (SampleFrames(1)[0] equals SampleFrames(30)[0]). The later tests
  // rely on this to compare recordings of equal input.
  std::mt19937 random(11);
  std::vector<machine::DisplayFrame> frames(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    machine::DisplayFrame& f = frames[static_cast<size_t>(i)];
    f.retrace = static_cast<uint64_t>(i);
    // Retraces 4, 9, 14, … become text screens. They draw no random numbers and skip the repeat
    // step below, so only their text, which names the retrace, tells them apart.
    if (i % 5 == 4) {
      f.mode = machine::VideoMode::Text;
      f.palette = machine::DefaultVgaPalette();
      f.text.Clear();
      for (const char c : std::string("Hello from retrace ") + std::to_string(i)) f.text.Write(static_cast<uint8_t>(c));
      continue;
    }
    f.mode = machine::VideoMode::Graphics;
    // Tiles of flat colour, a different arrangement each picture, and a thin line.
    const uint32_t shuffle = static_cast<uint32_t>(random() % 5);
    for (int y = 0; y < machine::kScreenHeight; ++y) {
      for (int x = 0; x < machine::kScreenWidth; ++x) {
        // Colour index is (x/20 + (y/25)*3 + shuffle) % 7, so tiles use only colours 0 to 6. For
        // example, x=45, y=60, shuffle=2 gives (2 + 6 + 2) % 7 = 3.
        f.pixels[static_cast<size_t>(y * machine::kScreenWidth + x)] =
            static_cast<uint8_t>((x / 20 + y / 25 * 3 + shuffle) % 7);
      }
      // A colour-200 dot on each even row at column i moves one column per picture. This needs
      // count to stay below kScreenWidth.
      if (y % 2 == 0) f.pixels[static_cast<size_t>(y * machine::kScreenWidth + i)] = 200;
    }
    for (uint8_t& c : f.palette) c = static_cast<uint8_t>(random() % 64);
    // Every other picture repeats the one before.
    if (i % 2 == 1 && frames[static_cast<size_t>(i - 1)].mode == machine::VideoMode::Graphics) {
      f.pixels = frames[static_cast<size_t>(i - 1)].pixels;
      f.palette = frames[static_cast<size_t>(i - 1)].palette;
    }
  }
  return frames;
}

// Returns interleaved stereo, two samples per sound frame. i / 2 gives both channels the same sine
// phase, while the added noise in -32..31 differs per sample. The 8000 amplitude plus noise stays
// well inside int16.
std::vector<int16_t> SampleAudio(size_t frames) {
  std::mt19937 random(3);
  std::vector<int16_t> audio(frames * 2);
  for (size_t i = 0; i < audio.size(); ++i) {
    audio[i] = static_cast<int16_t>(static_cast<int>(8000.0 * std::sin(static_cast<double>(i / 2) * 0.05)) +
                                    static_cast<int>(random() % 64) - 32);
  }
  return audio;
}

// Records `frames` and `audio` (handed over in uneven pieces) to `path`.
bool Record(const RecorderSettings& settings, const std::vector<machine::DisplayFrame>& frames,
            const std::vector<int16_t>& audio, std::string& error) {
  // On failure, Open leaves its reason in error and nothing is recorded.
  auto recorder = VideoRecorder::Open(settings, error);
  if (recorder == nullptr) return false;
  size_t at = 0;
  // This is the even share of sound frames per picture, rounded down. For example, 30 pictures and
  // 30*685+3 sound frames give 685.
  const size_t per_frame = audio.size() / 2 / frames.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    // A failed add stops the feeding. The outcome and its message then come from Finish and Error.
    if (!recorder->AddFrame(frames[i])) break;
    // Pieces grow by 0, 7 or 14 frames in turn, so sound pieces never line up with pictures. min
    // keeps at within the buffer, and the last picture hands over whatever remains, possibly
    // nothing.
    const size_t n = std::min(audio.size() / 2 - at, per_frame + (i % 3) * 7);
    if (!recorder->AddAudio(audio.data() + at * 2, i + 1 == frames.size() ? audio.size() / 2 - at : n)) break;
    at += n;
  }
  if (!recorder->Finish()) {
    error = recorder->Error();
    return false;
  }
  return true;
}

// Counts the entries directly in dir, not below it. The tests use it to show that no temporary
// file stays beside the recording.
bool DirectoryHolds(const std::filesystem::path& dir, size_t entries) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {})) == entries;
}

// reason is a phrase that must appear in the rejection text. An empty reason means the settings
// must be accepted.
struct SettingsCase {
  const char* path;
  int width, height;
  bool lossless;
  const char* reason;  // "" when fine
};

TEST(RecorderSettings, AreCheckedBeforeAnythingIsDone) {
  // The cases show that extensions match in any letter case, that width and height must be even
  // and within 16 to 8192, and that lossless is accepted only for .mkv (a .gif refuses it with its
  // own message).
  const SettingsCase cases[] = {
      {"a.mp4", 1600, 1200, false, ""},
      {"dir/A.MKV", 640, 480, true, ""},
      {"a.webm", 1920, 1080, false, ""},
      {"a.avi", 1600, 1200, false, "name it .mp4, .mkv, .webm or .gif"},
      {"mp4", 1600, 1200, false, "name it .mp4, .mkv, .webm or .gif"},
      {"a.mp4", 1601, 1200, false, "even"},
      {"a.mp4", 14, 12, false, "16 to 8192"},
      {"a.mp4", 9000, 1200, false, "16 to 8192"},
      {"a.mp4", 640, 480, true, "must be a .mkv"},
      {"a.webm", 640, 480, true, "must be a .mkv"},
      {"clip.GIF", 640, 480, false, ""},
      {"clip.gif", 320, 200, true, "exact as it is"},
      {"clip.gif", 8, 8, false, "16 to 8192"},
  };
  for (const SettingsCase& c : cases) {
    RecorderSettings s;
    s.path = c.path;
    s.width = c.width;
    s.height = c.height;
    s.lossless = c.lossless;
    const std::string why = CheckRecorderSettings(s);
    // Only the first character is tested, to tell an empty reason from a real one.
    if (*c.reason == '\0') {
      EXPECT_EQ(why, "") << c.path;
    } else {
      // A substring match pins the key phrase without fixing the whole message.
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    }
  }
}

// The retraces that begin a frame when each picture is encoded once: those whose
// picture differs from the one before, and the first twenty and the last three.
std::vector<uint64_t> ChangingRetraces(const std::vector<machine::DisplayFrame>& frames, int width, int height) {
  // Pictures are compared after composing at the recording size, so a palette change to a colour
  // no pixel uses counts as no change. One writer serves each side of the comparison.
  FrameWriter now(width, height);
  FrameWriter before(width, height);
  std::vector<uint64_t> retraces;
  for (size_t i = 0; i < frames.size(); ++i) {
    // The pushed index is the retrace because SampleFrames numbers retraces from 0.
    const bool changed = i == 0 || now.Compose(frames[i]).pixels != before.Compose(frames[i - 1]).pixels;
    // A retrace is kept if its picture changed, if it is among the first kLeadFrames, or if it is
    // among the last kTailFrames. With 30 pictures and kTailFrames of 3, i = 27, 28 and 29 satisfy
    // i + 3 >= 30.
    if (changed || i < kLeadFrames || i + kTailFrames >= frames.size()) retraces.push_back(i);
  }
  return retraces;
}

struct ModeCase {
  bool every_retrace;
  const char* what;
};
// Each recording test runs once per mode, and the expectations differ only in which retraces start
// a frame.
constexpr ModeCase kModes[] = {{false, "each picture once"}, {true, "every retrace"}};

TEST(VideoRecorder, ALosslessRecordingKeepsEveryPixelAndSample) {
  // Decoding the result needs ffmpeg, so the test is skipped rather than failed without it.
  if (!testing::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // Past the first twenty retraces, every other picture is the one before.
  const auto frames = SampleFrames(30);
  // 685 sound frames per retrace plus three more, so the last piece in Record carries an uneven
  // remainder that must come back too.
  const auto audio = SampleAudio(30 * 685 + 3);
  for (const ModeCase& mode : kModes) {
    TempDir dir;
    RecorderSettings settings;
    settings.path = (dir / "exact.mkv").string();
    settings.width = 400;  // 320 x 200 becomes 1.25 x 1.5: blended edges, all exact
    settings.height = 300;
    settings.lossless = true;
    settings.every_retrace = mode.every_retrace;
    std::string error;
    ASSERT_TRUE(Record(settings, frames, audio, error)) << mode.what << ": " << error;
    EXPECT_TRUE(DirectoryHolds(dir.Path(), 1)) << "only the recording";

    // decoded pairs each encoded picture with the retrace it starts at. At(i) gives the picture in
    // view at retrace i.
    const testing::TimedFrames decoded = testing::DecodeTimedFrames(dir / "exact.mkv", 400, 300);
    ASSERT_EQ(decoded.pictures.size(), decoded.retraces.size()) << mode.what;
    if (mode.every_retrace) {
      EXPECT_EQ(decoded.pictures.size(), frames.size());
    } else {
      // Retrace 21 repeats 20 and lies past the lead frames, so it starts no frame. That is why
      // fewer pictures than retraces are expected.
      EXPECT_EQ(decoded.retraces, ChangingRetraces(frames, 400, 300));
      EXPECT_LT(decoded.pictures.size(), frames.size());
    }
    FrameWriter composer(400, 300);
    for (size_t i = 0; i < frames.size(); ++i) {
      // Every retrace, held or not, must decode to exactly the composed picture.
      EXPECT_TRUE(decoded.At(i) == composer.Compose(frames[i]).pixels) << mode.what << ": retrace " << i;
    }
    // The sound must come back sample for sample, including the three extra frames.
    EXPECT_EQ(testing::DecodeAudio(dir / "exact.mkv"), audio) << mode.what;
  }
}

TEST(VideoRecorder, APictureIsOneFrameUntilARetraceShowsAnother) {
  if (!testing::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // After the first twenty retraces (frames of their own) and more of the same
  // picture: graphics, a palette entry no pixel uses changed, other graphics, a
  // missing retrace, the text screen with its cursor going off at retrace 48, and the
  // other graphics again, held to the end.
  constexpr size_t kCalm = 32;  // a whole number of cursor blinks
  // Only pictures 0 and 2 are used. Both are graphics, and picture 1 is skipped.
  const auto samples = SampleFrames(3);
  std::vector<machine::DisplayFrame> shown(kCalm + 30);
  for (size_t r = 0; r < shown.size(); ++r) {
    // For the first kCalm retraces t stays 0, so picture 0 is held from retrace 0 to kCalm+5.
    const size_t t = r < kCalm ? 0 : r - kCalm;
    shown[r] = t < 6 ? samples[0] : samples[2];
    if (t >= 11 && t < 18) {
      shown[r].mode = machine::VideoMode::Text;
      shown[r].palette = machine::DefaultVgaPalette();
      shown[r].text.Clear();
      for (const char c : std::string("C:\\>")) shown[r].text.Write(static_cast<uint8_t>(c));
    }
    shown[r].retrace = r;
  }
  // Sample pixels use only colours 0 to 6 and 200. Flipping entry 100 changes no composed pixel,
  // so it must not start a frame.
  shown[kCalm + 5].palette[3 * 100] ^= 0x3F;  // colour 100: not in the picture
  // This guards the frame expected at kCalm+6: the two pictures really differ.
  ASSERT_NE(shown[0].pixels, shown[kCalm + 6].pixels);
  TempDir dir;
  RecorderSettings settings;
  settings.path = (dir / "held.mkv").string();
  settings.width = 320;
  settings.height = 240;
  settings.lossless = true;
  std::string error;
  auto recorder = VideoRecorder::Open(settings, error);
  ASSERT_NE(recorder, nullptr) << error;
  // kCalm+10 falls in the graphics stretch just before the text screen.
  const size_t missing = kCalm + 10;
  for (size_t r = 0; r < shown.size(); ++r) {
    // At the missing retrace, RepeatFrame stands in for a picture and holds the one before.
    ASSERT_TRUE(r == missing ? recorder->RepeatFrame() : recorder->AddFrame(shown[r]))
        << r << ": " << recorder->Error();
  }
  shown[missing] = shown[missing - 1];  // the missing retrace showed the picture before
  // All the sound is handed over in one piece after the last picture.
  ASSERT_TRUE(recorder->AddAudio(SampleAudio(shown.size() * 685).data(), shown.size() * 685));
  ASSERT_TRUE(recorder->Finish()) << recorder->Error();
  // RetracesAdded counts the repeated retrace too: 62 in all.
  EXPECT_EQ(recorder->RetracesAdded(), shown.size());
  std::vector<uint64_t> starts;
  for (uint64_t r = 0; r < kLeadFrames; ++r) starts.push_back(r);
  // After the lead, frames start at t = 6 (picture 2), 11 (text), 16 (cursor off, retrace 48), 18
  // (picture 2 again) and at the last three retraces, 59 to 61. This gives 27 frames.
  for (const uint64_t t : {6, 11, 16, 18, 27, 28, 29}) starts.push_back(kCalm + t);
  EXPECT_EQ(recorder->PicturesEncoded(), starts.size());

  const testing::TimedFrames decoded = testing::DecodeTimedFrames(dir / "held.mkv", 320, 240);
  EXPECT_EQ(decoded.retraces, starts);
  ASSERT_EQ(decoded.pictures.size(), starts.size());
  FrameWriter composer(320, 240);
  for (size_t r = 0; r < shown.size(); ++r) {
    EXPECT_TRUE(decoded.At(r) == composer.Compose(shown[r]).pixels) << "retrace " << r;
  }
}

// ... and FFmpeg reads the retrace rate as its frame rate, however short the recording.
TEST(VideoRecorder, AHeldPictureIsAFrameAtEachOfTheFirstTwentyAndLastThreeRetraces) {
  if (!testing::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  // Picture 0 is graphics, held unchanged except for its retrace number.
  const machine::DisplayFrame still = SampleFrames(1)[0];
  // The counts straddle the lead and tail boundary. Up to 23 retraces every retrace is a frame,
  // since 23 gives 0–19 plus 20–22. At 24, retrace 20 is the first one skipped. 40 and 300 both
  // give 23 frames.
  for (const uint64_t retraces : {1u, 2u, 4u, 7u, 20u, 22u, 23u, 24u, 40u, 300u}) {
    TempDir dir;
    RecorderSettings settings;
    settings.path = (dir / "still.mp4").string();
    settings.width = 64;
    settings.height = 48;
    std::string error;
    auto recorder = VideoRecorder::Open(settings, error);
    ASSERT_NE(recorder, nullptr) << error;
    for (uint64_t r = 0; r < retraces; ++r) {
      machine::DisplayFrame frame = still;
      frame.retrace = r;
      ASSERT_TRUE(recorder->AddFrame(frame));
    }
    ASSERT_TRUE(recorder->Finish()) << recorder->Error();
    std::vector<uint64_t> expected;
    for (uint64_t r = 0; r < retraces; ++r) {
      if (r < kLeadFrames || r + kTailFrames >= retraces) expected.push_back(r);
    }
    EXPECT_EQ(recorder->PicturesEncoded(), expected.size()) << retraces;
    EXPECT_EQ(testing::FrameRetraces(dir / "still.mp4"), expected) << retraces;
    auto video = testing::ProbeStream(dir / "still.mp4", "v");
    EXPECT_EQ(video["r_frame_rate"], "125875/1796") << retraces;
    // The duration covers the held retraces as well: retraces × 1796/125875 s, to within 10 µs.
    EXPECT_NEAR(std::atof(video["duration"].c_str()), static_cast<double>(retraces) * 1796.0 / 125875.0, 1e-5)
        << retraces;
  }
}

TEST(VideoRecorder, AnMp4HasTheRetracesExactTimesAndSoundAsLong) {
  if (!testing::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  const auto frames = SampleFrames(40);
  // The sound of 40 retraces: floor(40 x 359200 x 48000 / 25175000) frames.
  const auto audio = SampleAudio(27394);
  for (const ModeCase& mode : kModes) {
    TempDir dir;
    RecorderSettings settings;
    settings.path = (dir / "a.mp4").string();
    settings.width = 320;
    settings.height = 240;
    settings.every_retrace = mode.every_retrace;
    std::string error;
    ASSERT_TRUE(Record(settings, frames, audio, error)) << mode.what << ": " << error;

    auto video = testing::ProbeStream(dir / "a.mp4", "v");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "240");
    EXPECT_EQ(video["r_frame_rate"], "125875/1796") << "every timestamp is a whole retrace";
    EXPECT_EQ(video["color_space"], "bt709");
    EXPECT_EQ(video["color_range"], "tv");
    const std::vector<uint64_t> starts = ChangingRetraces(frames, 320, 240);
    // The sample repeats pictures, so there are fewer starts than retraces. Otherwise the two
    // modes would not differ.
    ASSERT_LT(starts.size(), 40u);
    if (mode.every_retrace) {
      // In every-retrace mode each of the 40 retraces is its own frame, so the average rate equals
      // the retrace rate.
      EXPECT_EQ(video["nb_read_frames"], "40");
      EXPECT_EQ(video["avg_frame_rate"], "125875/1796");
    } else {
      EXPECT_EQ(video["nb_read_frames"], std::to_string(starts.size()));
    }
    // 40 × 1796 / 125875 ≈ 0.5707 s. The pictures are held to 10 µs and the sound to a
    // millisecond.
    const double seconds = 40 * 1796.0 / 125875.0;
    EXPECT_NEAR(std::atof(video["duration"].c_str()), seconds, 1e-5) << mode.what;
    auto sound = testing::ProbeStream(dir / "a.mp4", "a");
    EXPECT_EQ(sound["codec_name"], "aac");
    EXPECT_EQ(sound["sample_rate"], "48000");
    EXPECT_EQ(sound["channels"], "2");
    EXPECT_NEAR(std::atof(sound["duration"].c_str()), seconds, 1e-3);

    // Lossy, but the colours are the pictures' own: compare with what was shown.
    const testing::TimedFrames decoded = testing::DecodeTimedFrames(dir / "a.mp4", 320, 240);
    ASSERT_EQ(decoded.pictures.size(), decoded.retraces.size());
    if (!mode.every_retrace) {
      EXPECT_EQ(decoded.retraces, starts);
    }
    FrameWriter composer(320, 240);
    for (size_t i = 0; i < frames.size(); ++i) {
      const auto& expected = composer.Compose(frames[i]).pixels;
      const auto& got = decoded.At(i);
      ASSERT_EQ(got.size(), expected.size()) << mode.what << ": retrace " << i;
      double difference = 0;
      for (size_t p = 0; p < expected.size(); ++p) {
        // Shifts 0, 8 and 16 take the three 8-bit colour channels of each packed pixel and ignore
        // the top byte.
        for (int shift = 0; shift < 24; shift += 8) {
          difference +=
              std::abs(static_cast<int>((expected[p] >> shift) & 0xFF) - static_cast<int>((got[p] >> shift) & 0xFF));
        }
      }
      // The mean absolute error per channel must stay under 6 of 255 at every retrace.
      EXPECT_LT(difference / static_cast<double>(expected.size() * 3), 6.0) << mode.what << ": retrace " << i;
    }
  }
}

TEST(VideoRecorder, TheSameInputGivesTheSameBytes) {
  TempDir dir;
  const auto frames = SampleFrames(30);
  const auto audio = SampleAudio(30 * 685);
  // Two files of each kind from identical input. Equal bytes show the output depends only on what
  // is handed in.
  for (const char* name : {"a.mp4", "b.mp4", "a.webm", "b.webm"}) {
    RecorderSettings settings;
    settings.path = (dir / name).string();
    settings.width = 320;
    settings.height = 240;
    std::string error;
    ASSERT_TRUE(Record(settings, frames, audio, error)) << name << ": " << error;
  }
  EXPECT_EQ(testing::ReadFile(dir / "a.mp4"), testing::ReadFile(dir / "b.mp4"));
  EXPECT_EQ(testing::ReadFile(dir / "a.webm"), testing::ReadFile(dir / "b.webm"));
}

// The encoder's own thread changes no byte: each kind of file, made with it and
// without it, over pictures that change and hold (sound packets then run ahead of
// the pictures waiting for the encoder).
TEST(VideoRecorder, TheEncodersThreadChangesNoByte) {
  struct Kind {
    const char* name;
    bool lossless;
    bool every_retrace;
  };
  const Kind kinds[] = {
      {"a.mp4", false, false}, {"a.mkv", true, false}, {"a.webm", false, false}, {"b.mp4", false, true}};
  auto frames = SampleFrames(40);
  // A picture held for a while in the middle.
  for (size_t i = 16; i < 30; ++i) frames[i] = frames[15];
  for (size_t i = 0; i < frames.size(); ++i) frames[i].retrace = i;
  const auto audio = SampleAudio(40 * 685);
  for (const Kind& kind : kinds) {
    TempDir dir;
    // Index 0 holds the threaded file and index 1 the one made without the thread.
    std::vector<uint8_t> files[2];
    for (const bool threaded : {true, false}) {
      RecorderSettings settings;
      settings.path = (dir / (threaded ? "threaded-" : "alone-")).string() + kind.name;
      settings.width = 320;
      settings.height = 240;
      settings.lossless = kind.lossless;
      settings.every_retrace = kind.every_retrace;
      settings.encoder_thread = threaded;
      std::string error;
      ASSERT_TRUE(Record(settings, frames, audio, error)) << kind.name << ": " << error;
      files[threaded ? 0 : 1] = testing::ReadFile(settings.path);
    }
    // This keeps two empty or truncated outputs from passing as equal.
    EXPECT_GT(files[0].size(), 1000u) << kind.name;
    EXPECT_TRUE(files[0] == files[1]) << kind.name;
  }
}

TEST(VideoRecorder, AnExistingFileIsReplacedOnlyWhenAllowed) {
  TempDir dir;
  const std::string path = (dir / "taken.mp4").string();
  testing::WriteFile(path, {'o', 'l', 'd'});
  const auto frames = SampleFrames(3);
  const auto audio = SampleAudio(3 * 685);
  RecorderSettings settings;
  settings.path = path;
  settings.width = 64;
  settings.height = 48;
  std::string error;
  // The old file blocks the recording without overwrite, and neither its content nor the directory
  // changes.
  EXPECT_FALSE(Record(settings, frames, audio, error));
  EXPECT_NE(error.find("exists (--force replaces it)"), std::string::npos) << error;
  EXPECT_EQ(testing::ReadFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_TRUE(DirectoryHolds(dir.Path(), 1));

  // With overwrite the same path is replaced, and still only one entry remains, so no temporary
  // file is left.
  settings.overwrite = true;
  ASSERT_TRUE(Record(settings, frames, audio, error)) << error;
  EXPECT_GT(testing::ReadFile(path).size(), 100u);
  EXPECT_TRUE(DirectoryHolds(dir.Path(), 1));
}

TEST(VideoRecorder, AFileThatAppearsMeanwhileIsNotReplaced) {
  TempDir dir;
  const std::string path = (dir / "late.mkv").string();
  RecorderSettings settings;
  settings.path = path;
  settings.width = 64;
  settings.height = 48;
  std::string error;
  auto recorder = VideoRecorder::Open(settings, error);
  ASSERT_NE(recorder, nullptr) << error;
  ASSERT_TRUE(recorder->AddFrame(SampleFrames(1)[0]));
  // The file appears after Open, while the recording is in its temporary file.
  testing::WriteFile(path, {'m', 'i', 'n', 'e'});
  // Finish refuses to replace a file that appeared meanwhile. The newcomer's bytes survive and the
  // temporary goes once the recorder is destroyed.
  EXPECT_FALSE(recorder->Finish());
  EXPECT_NE(recorder->Error().find("exists"), std::string::npos) << recorder->Error();
  recorder.reset();
  EXPECT_EQ(testing::ReadFile(path), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(DirectoryHolds(dir.Path(), 1)) << "the temporary file is gone";
}

TEST(VideoRecorder, ARecordingThatDoesNotCompleteLeavesNothing) {
  TempDir dir;
  const auto frames = SampleFrames(4);
  // Three ways a recording ends unfinished: given up, dropped, or with nothing added.
  for (int way = 0; way < 3; ++way) {
    RecorderSettings settings;
    settings.path = (dir / "gone.mp4").string();
    settings.width = 64;
    settings.height = 48;
    std::string error;
    auto recorder = VideoRecorder::Open(settings, error);
    ASSERT_NE(recorder, nullptr) << error;
    EXPECT_TRUE(DirectoryHolds(dir.Path(), 1)) << "a temporary file while it records";
    if (way == 0) {
      // Given up.
      for (const machine::DisplayFrame& f : frames) ASSERT_TRUE(recorder->AddFrame(f));
      recorder->Abort();
      // After Abort, further pictures are refused.
      EXPECT_FALSE(recorder->AddFrame(frames[0]));
    } else if (way == 1) {
      // Dropped without being finished.
      ASSERT_TRUE(recorder->AddFrame(frames[0]));
    } else {
      // Nothing to record.
      EXPECT_FALSE(recorder->Finish());
      // Finish without a single picture fails with this exact message.
      EXPECT_EQ(recorder->Error(), "nothing to record");
    }
    // Destroying the recorder removes the temporary file in all three ways.
    recorder.reset();
    EXPECT_TRUE(DirectoryHolds(dir.Path(), 0)) << "way " << way;
  }
}

TEST(VideoRecorder, ADirectoryThatCannotBeWrittenIsSaidAtOnce) {
  RecorderSettings settings;
  // The parent directory does not exist, so Open fails at once, naming the directory with its
  // trailing slash.
  settings.path = "/nonexistent-dir/for/sure.mp4";
  std::string error;
  EXPECT_EQ(VideoRecorder::Open(settings, error), nullptr);
  EXPECT_NE(error.find("cannot write in '/nonexistent-dir/for/'"), std::string::npos) << error;
}

}  // namespace
}  // namespace tusk::platform
