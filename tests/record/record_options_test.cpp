// The command line of recording, pictures and late starts: what it accepts, what it
// makes of it, and what it refuses with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "app/recording.h"
#include "platform/record/gif_recorder.h"
#include "show/exit_status.h"

namespace tusk::app {
namespace {

// Splits on single spaces and skips the empty pieces left by repeated spaces. It cannot make an
// empty argument, so such cases below build their vectors by hand.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> args;
  size_t at = 0;
  while (at < line.size()) {
    const size_t space = line.find(' ', at);
    const size_t end = space == std::string::npos ? line.size() : space;
    if (end > at) args.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

// Text to parse, whether it must be accepted, and the microseconds expected when it is.
struct SecondsCase {
  const char* text;
  bool ok;
  uint64_t microseconds;
};

TEST(ParseSeconds, TakesSecondsOrMinutesAndSeconds) {
  // The cases show the limits: a whole number of seconds up to 1000000 is accepted and 1000001 is
  // refused; after a colon, seconds take two digits below 60; at most six decimal places are
  // accepted.
  const SecondsCase cases[] = {
      {"0", true, 0},
      {"12", true, 12000000},
      {"12.5", true, 12500000},
      {".25", true, 250000},
      {"7.", true, 7000000},
      {"1:30", true, 90000000},
      {"2:05.125", true, 125125000},
      {"0.000001", true, 1},
      {"1000000", true, 1000000000000},
      {"", false, 0},
      {".", false, 0},
      {"-1", false, 0},
      {"1e3", false, 0},
      {"12s", false, 0},
      {"1:7", false, 0},   // seconds after a colon take two digits
      {"1:60", false, 0},  // and stay below 60
      {":30", false, 0},
      {"0.0000001", false, 0},  // finer than a microsecond
      {"1000001", false, 0},
  };
  for (const SecondsCase& c : cases) {
    // The output starts at 99 so that a parse which accepts without writing a value shows up; it
    // is checked only on success.
    uint64_t us = 99;
    EXPECT_EQ(ParseSeconds(c.text, us), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(us, c.microseconds) << "'" << c.text << "'";
    }
  }
}

TEST(TimeTextLike, SaysATimeAsTheTimeBesideItWasTypedRoundedUp) {
  struct Case {
    uint64_t microseconds;
    const char* typed;
    const char* said;
  };
  // Rounding goes up at the precision of the typed text. For example, 172.986725 s at hundredths
  // becomes 172.99, said as 2:52.99 after "3:00". Likewise 59.999999 becomes 60.00 and carries
  // into 1:00.00.
  const Case cases[] = {
      {172986725, "3:00", "2:52.99"},       // minutes and seconds, to the hundredth
      {172986725, "540", "172.99 s"},       // seconds
      {172986725, "2:52.987", "2:52.987"},  // as finely as the time typed
      {172986725, "172.9868", "172.9868 s"},
      {172986725, "0.000001", "172.986725 s"},  // to the microsecond
      {172980000, "3:00", "2:52.98"},           // exact: nothing to round
      {59999999, "1:00", "1:00.00"},            // rounding up carries into the minute
      {5000, "0:01", "0:00.01"},
      {0, "12", "0.00 s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::TimeTextLike(c.microseconds, c.typed), c.said) << c.typed << " " << c.microseconds;
  }
}

TEST(RecordOptions, FillTheOneOutputRequest) {
  // Both the spaced and the '=' forms of options are mixed into one line.
  const ParseResult r = ParseOptions(
      Split("--record out.mkv --lossless --every-retrace --size 640x480 --from 10 --to=1:00 --frames dir --force "
            "--screenshot 3.5 a.png --screenshot=90 b.png"));
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.MakesOutputs());
  const OutputRequest& request = r.options.outputs;
  // The recorder's own settings, as it is opened with them.
  EXPECT_EQ(request.video.path, "out.mkv");
  EXPECT_TRUE(request.video.lossless);
  EXPECT_TRUE(request.video.every_retrace);
  EXPECT_EQ(request.video.width, 640);
  EXPECT_EQ(request.video.height, 480);
  EXPECT_EQ(request.video.sample_rate_hz, machine::kSampleRateHz);
  EXPECT_TRUE(request.Overwrite());
  EXPECT_EQ(request.frames_dir, "dir");
  EXPECT_EQ(request.picture_width, 640);
  EXPECT_EQ(request.picture_height, 480);
  // Times become retraces: the one shown at that moment (70.086 a second).
  EXPECT_EQ(request.from_retrace, 700u);  // 10 s: retrace 700.86
  EXPECT_EQ(request.from_seconds, 10.0);
  EXPECT_EQ(request.to_retrace, 4205u);  // 60 s: retrace 4205.2
  ASSERT_EQ(request.screenshots.size(), 2u);
  EXPECT_EQ(request.screenshots[0].retrace, 245u);  // 3.5 s: 245.3
  EXPECT_EQ(request.screenshots[0].seconds, 3.5);
  EXPECT_EQ(request.screenshots[0].path, "a.png");
  EXPECT_EQ(request.screenshots[0].time_text, "3.5") << "as typed, for messages";
  EXPECT_EQ(request.from_text, "10");
  EXPECT_EQ(request.screenshots[1].retrace, 6307u);  // 90 s: 6307.8
  EXPECT_EQ(request.screenshots[1].path, "b.png");

  // What is not given keeps each output's default.
  const OutputRequest plain = ParseOptions(Split("--record out.mp4")).options.outputs;
  EXPECT_FALSE(plain.video.every_retrace) << "by default a held picture is one frame";
  EXPECT_FALSE(plain.Overwrite());
  EXPECT_EQ(plain.video.width, platform::kDefaultRecordWidth);
  EXPECT_EQ(plain.video.height, platform::kDefaultRecordHeight);
  EXPECT_EQ(plain.picture_width, 0) << "pictures at their own size";
  EXPECT_EQ(plain.from_retrace, 0u);
  EXPECT_EQ(plain.to_retrace, UINT64_MAX);
  // A GIF clip is the window's 4:3 picture at 640 x 480 unless a size is given.
  const OutputRequest clip = ParseOptions(Split("--record clip.gif --from 1 --to 3")).options.outputs;
  EXPECT_EQ(clip.video.width, platform::kDefaultClipWidth);
  EXPECT_EQ(clip.video.height, platform::kDefaultClipHeight);
  EXPECT_EQ(ParseOptions(Split("--record clip.GIF --size 320x200")).options.outputs.video.width, 320);
  // --to at --from's own retrace still keeps one.
  EXPECT_EQ(ParseOptions(Split("--frames d --from 1 --to 1.001")).options.outputs.to_retrace, 71u);
}

TEST(RecordOptions, StartIsForWatching) {
  const ParseResult r = ParseOptions(Split("--start 2:00.5 --display=window"));
  ASSERT_EQ(r.error, "");
  // 2 min 0.5 s is 120500000 microseconds.
  EXPECT_EQ(r.options.start_us, 120500000u);
  EXPECT_FALSE(r.options.MakesOutputs());
  // 120.5 s is 8445.4 retraces, taken down to 8445.
  EXPECT_EQ(machine::RetraceAtMicroseconds(r.options.start_us), 8445u);  // 120.5 s: retrace 8445.4
}

struct RefusedCase {
  const char* line;
  const char* reason;  // a part of the message
};

// Each reason need only appear somewhere in the error; together, the cases cover options given
// without what they go with, wrong file kinds and sizes, bad times and repeated options.
TEST(RecordOptions, RefuseWhatCannotBeDoneWithAReason) {
  const RefusedCase cases[] = {
      {"--record", "--record needs a file"},
      {"--record out.avi", ".mp4, .mkv, .webm or .gif"},
      {"--record out", ".mp4, .mkv, .webm or .gif"},
      {"--record clip.gif --lossless", "a GIF clip is exact as it is"},
      {"--record clip.gif --every-retrace", "grid of fiftieths"},
      {"--record clip.gif --size 8x6", "both even, 16 to 8192"},
      {"--record out.mp4 --lossless", "lossless recording must be a .mkv"},
      {"--lossless", "--lossless goes with --record"},
      {"--every-retrace", "--every-retrace goes with --record"},
      {"--frames dir --every-retrace", "--every-retrace goes with --record"},
      {"--record out.mp4 --size 641x480", "both even"},
      {"--record out.mp4 --size 8x6", "both even, 16 to 8192"},
      {"--record out.mp4 --size 640", "WIDTHxHEIGHT"},
      {"--record out.mp4 --size 640x480x2", "WIDTHxHEIGHT"},
      {"--size 640x480", "--size goes with"},
      {"--force", "--force goes with"},
      {"--from 3", "--from goes with --record or --frames"},
      {"--screenshot 3 a.png --to 4", "--to goes with --record or --frames"},
      {"--record out.mp4 --from 5 --to 5", "--to must come after --from"},
      {"--record out.mp4 --from 9 --to 1:00 --from 1:01", "--to must come after --from"},
      {"--record out.mp4 --start 3", "--start is for watching"},
      {"--record out.mp4 --display=window", "without a display"},
      {"--screenshot 3", "needs a time and a file"},
      {"--screenshot x a.png", "needs a time in seconds"},
      {"--start soon", "needs a time in seconds"},
      {"--frames=", "needs a directory"},
      {"--screenshot 3 a.png b.png", "unexpected argument 'b.png'"},
      {"--screenshot 3 a.png --screenshot 4 a.png", "--screenshot names 'a.png' twice"},
      {"--help --bogus", "unknown option '--bogus'"},
      {"--record a.mp4 --record", "--record needs a file"},
      {"--music x.xm --no-player", "leave out --music"},
      {"--no-player --record a.mp4", "nothing to record or picture"},
      {"--no-player --screenshot 3 a.png", "nothing to record or picture"},
  };
  for (const RefusedCase& c : cases) {
    const ParseResult r = ParseOptions(Split(c.line));
    // The reasons are never empty, so an accepted line, with its empty error, fails this check.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.line << " -> '" << r.error << "'";
  }
}

// An empty value is no value: refused as a missing one, whatever the option, never
// taken as "not given".
TEST(RecordOptions, AnEmptyValueIsRefusedAsAMissingOne) {
  // Cases built as argument vectors, since Split cannot produce the empty values under test.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--record", ""}, "--record needs a file"},
      {{"--record="}, "--record needs a file"},
      {{"--frames", ""}, "--frames needs a directory"},
      {{"--music", ""}, "--music needs a file"},
      {{"--data", ""}, "--data needs a directory"},
      {{"--data="}, "--data needs a directory"},
      {{"--screenshot", "1", ""}, "--screenshot needs a time and a file"},
      {{"--screenshot", "", "a.png"}, "--screenshot needs a time and a file"},
      {{"--screenshot", "1", "a.png", "--screenshot", "2", ""}, "--screenshot needs a time and a file"},
      {{"--display", ""}, "--display needs a display"},
      {{"--colors", ""}, "--colors needs a kind of colours"},
      {{"--start", ""}, "--start needs a time"},
      {{"--from", "", "--record", "a.mp4"}, "--from needs a time"},
      {{"--size", "", "--record", "a.mp4"}, "--size needs a size"},
      {{"--record", "a.mp4", "--record", ""}, "--record needs a file"},
  };
  for (const auto& c : cases) {
    const ParseResult r = ParseOptions(c.args);
    std::string line;
    for (const std::string& arg : c.args) line += "[" + arg + "]";
    // Unlike the refusals above, the whole message must match exactly.
    EXPECT_EQ(r.error, c.error) << line;
  }
}

TEST(RecordOptions, AHeadlessDisplayMayBeNamedForOutputs) {
  // Naming the headless display is accepted alongside outputs, whereas a window is refused with
  // them.
  const ParseResult r = ParseOptions(Split("--display=headless --screenshot 1 a.png"));
  EXPECT_EQ(r.error, "");
}

TEST(Help, ListsEveryOptionOnceWithWhatItGoesWithWithinEightyColumns) {
  const std::string help = UsageText();
  for (const char* option : {"--display", "--data", "--music", "--mute", "--no-player", "--fullscreen", "--start",
                             "--scenes", "--record", "--lossless", "--every-retrace", "--frames", "--screenshot",
                             "--from", "--to", "--size", "--force", "--help", "--version"}) {
    // An option counts as listed when it appears after two spaces and before a space, or after "
    // -h, " for the one with a short form.
    const std::string listed = std::string("  ") + option + " ";
    const std::string listed_first = std::string("  -h, ") + option + " ";
    const size_t at = help.find(listed) != std::string::npos ? help.find(listed) : help.find(listed_first);
    ASSERT_NE(at, std::string::npos) << option;
  }
  EXPECT_NE(help.find("(with --record)"), std::string::npos) << "--lossless says what it goes with";
  // The statuses as their one table says them, wrapped.
  std::string words;
  // Runs of spaces and line breaks are folded into single spaces, so the wrapped help can be
  // searched for the status table's text on one line.
  for (const char c : help) {
    if (c == '\n' || c == ' ') {
      if (!words.empty() && words.back() != ' ') words.push_back(' ');
    } else {
      words.push_back(c);
    }
  }
  EXPECT_NE(words.find(ExitStatusText()), std::string::npos) << help;
  EXPECT_NE(help.find("flashing light"), std::string::npos) << "viewers sensitive to it are told";
  size_t start = 0;
  // Every line, the last included, must end in a newline and be at most 80 characters long.
  while (start < help.size()) {
    const size_t end = help.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "every line ends";
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace tusk::app
