#include "app/options.h"

#include "platform/video_recorder.h"

namespace tusk::app {

namespace {

bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
               std::string& error) {
  const std::string& arg = args[i];
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (arg == name) {
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return true;
    }
    value = args[++i];
    return true;
  }
  return false;
}

// "WxH" with both sides even and within the recorder's limits.
bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size() || x > 5 || text.size() - x - 1 > 5) return false;
  int sides[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
  for (int i = 0; i < 2; ++i) {
    for (const char c : parts[i]) {
      if (c < '0' || c > '9') return false;
      sides[i] = sides[i] * 10 + (c - '0');
    }
    if (sides[i] < platform::kSmallestRecordSide || sides[i] > platform::kLargestRecordSide || sides[i] % 2 != 0) {
      return false;
    }
  }
  width = sides[0];
  height = sides[1];
  return true;
}

// Checks what goes together once the whole line is read.
std::string CheckCombination(const Options& o) {
  // A display that shows something (headless and auto are no hindrance).
  const bool display_given = o.display != DisplayChoice::Auto && o.display != DisplayChoice::Headless;
  const bool range = o.from_us != 0 || o.to_us != UINT64_MAX;
  if (o.list_scenes && (o.MakesOutputs() || display_given || o.start_us != 0 || range || o.fullscreen)) {
    return "--scenes lists the scenes and exits; it goes with --data, --music, --mute and --no-player only";
  }
  if (o.MakesOutputs()) {
    if (display_given) return "--record, --frames and --screenshot run without a display; leave out --display";
    if (o.start_us != 0) return "--start is for watching; --from chooses where a recording begins";
    if (!o.record.empty()) {
      platform::RecorderSettings check;
      check.path = o.record;
      check.lossless = o.lossless;
      if (o.width > 0) {
        check.width = o.width;
        check.height = o.height;
      }
      const std::string why = platform::CheckRecorderSettings(check);
      if (!why.empty()) return why;
    }
  } else {
    if (o.width > 0) return "--size goes with --record, --frames or --screenshot";
    if (o.force) return "--force goes with --record, --frames or --screenshot";
  }
  if (o.lossless && o.record.empty()) return "--lossless goes with --record";
  if (range && o.record.empty() && o.frames_dir.empty()) return "--from and --to go with --record or --frames";
  if (o.to_us <= o.from_us) return "--to must come after --from";
  return {};
}

}  // namespace

bool ParseSeconds(const std::string& text, uint64_t& microseconds) {
  // Whole seconds (and minutes before a colon) up to a million; at most six decimals.
  constexpr uint64_t kMost = 1000000;
  uint64_t minutes = 0;
  std::string rest = text;
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    if (colon == 0 || colon > 6) return false;
    for (size_t i = 0; i < colon; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      minutes = minutes * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    rest = text.substr(colon + 1);
    // m:ss, with seconds below 60.
    if (rest.size() < 2 || rest[0] < '0' || rest[0] > '5' || rest[1] < '0' || rest[1] > '9') return false;
  }
  uint64_t whole = 0;
  uint64_t fraction = 0;
  size_t i = 0;
  size_t digits = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits) {
    whole = whole * 10 + static_cast<uint64_t>(rest[i] - '0');
    if (whole > kMost) return false;
  }
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    uint64_t scale = 100000;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits) {
      if (scale == 0) return false;
      fraction += static_cast<uint64_t>(rest[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (i != rest.size() || digits == 0) return false;
  const uint64_t seconds = minutes * 60 + whole;
  if (seconds > kMost) return false;
  microseconds = seconds * 1000000 + fraction;
  return true;
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  auto seconds = [&](const std::string& name, const std::string& value, uint64_t& us) {
    if (!ParseSeconds(value, us)) result.error = name + " needs a time in seconds, like 12.5 or 1:30, not '" + value + "'";
  };
  for (size_t i = 0; i < args.size() && result.error.empty(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--scenes") {
      o.list_scenes = true;
    } else if (arg == "--no-player") {
      o.no_player = true;
    } else if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
    } else if (arg == "--lossless") {
      o.lossless = true;
    } else if (arg == "--force") {
      o.force = true;
    } else if (TakeValue(args, i, "--record", value, result.error)) {
      if (!result.error.empty()) break;
      if (value.empty()) result.error = "--record needs a file";
      o.record = value;
    } else if (TakeValue(args, i, "--frames", value, result.error)) {
      if (!result.error.empty()) break;
      if (value.empty()) result.error = "--frames needs a directory";
      o.frames_dir = value;
    } else if (TakeValue(args, i, "--size", value, result.error)) {
      if (!result.error.empty()) break;
      if (!ParseSize(value, o.width, o.height)) {
        result.error = "--size needs WIDTHxHEIGHT, both even, " + std::to_string(platform::kSmallestRecordSide) +
                       " to " + std::to_string(platform::kLargestRecordSide) + ", not '" + value + "'";
      }
    } else if (TakeValue(args, i, "--from", value, result.error)) {
      if (!result.error.empty()) break;
      seconds("--from", value, o.from_us);
    } else if (TakeValue(args, i, "--to", value, result.error)) {
      if (!result.error.empty()) break;
      seconds("--to", value, o.to_us);
    } else if (TakeValue(args, i, "--start", value, result.error)) {
      if (!result.error.empty()) break;
      seconds("--start", value, o.start_us);
    } else if (TakeValue(args, i, "--screenshot", value, result.error)) {
      if (!result.error.empty()) break;
      Options::ScreenshotOption shot;
      seconds("--screenshot", value, shot.microseconds);
      if (!result.error.empty()) break;
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        result.error = "--screenshot needs a time and a file";
        break;
      }
      shot.path = args[++i];
      o.screenshots.push_back(shot);
    } else if (TakeValue(args, i, "--display", value, result.error)) {
      if (!result.error.empty()) break;
      if (value == "auto") {
        o.display = DisplayChoice::Auto;
      } else if (value == "window") {
        o.display = DisplayChoice::Window;
      } else if (value == "terminal") {
        o.display = DisplayChoice::Terminal;
      } else if (value == "headless") {
        o.display = DisplayChoice::Headless;
      } else {
        result.error = "unknown display '" + value + "' (choose auto, window, terminal or headless)";
      }
    } else if (TakeValue(args, i, "--data", value, result.error)) {
      if (!result.error.empty()) break;
      if (value.empty()) result.error = "--data needs a directory";
      o.data_dir = value;
    } else if (TakeValue(args, i, "--music", value, result.error)) {
      if (!result.error.empty()) break;
      if (value.empty()) result.error = "--music needs a file";
      o.music = value;
    } else {
      result.error = "unknown option '" + arg + "'";
    }
  }
  if (result.error.empty() && !o.help && !o.version) result.error = CheckCombination(o);
  return result;
}

std::string UsageText() {
  return "Usage: tusk [OPTION]...\n"
         "Plays the show: pictures, palette effects, two 3D objects and a firmware screen,\n"
         "timed by the display's 70 Hz retrace and the music player's clock. The pictures\n"
         "come from tusk.vol in the current directory.\n"
         "\n"
         "  --display=MODE   where to show it: auto (a window when a display exists,\n"
         "                   else the terminal when standard output is one, else\n"
         "                   headless), window, terminal (colour half-block cells and\n"
         "                   text), or headless (nothing shown; the show runs in\n"
         "                   virtual time, as fast as it can)\n"
         "  --data DIR       read tusk.vol from DIR instead of the current directory\n"
         "  --music FILE     play FILE (any module libopenmpt reads: MOD, XM, S3M, IT...)\n"
         "                   instead of the default soundtrack, tusk.xm, which is looked\n"
         "                   for in the data directory, beside the program, then in the\n"
         "                   installed data directory; without either the player is\n"
         "                   not present\n"
         "  --mute           play silently; the music clock runs just the same\n"
         "  --no-player      start as if no music player were resident\n"
         "  --fullscreen     start the window full screen (F11 or Alt+Enter toggles;\n"
         "                   F12 saves the picture shown as tusk-RETRACE.png)\n"
         "  --start TIME     start watching TIME into the show: what comes before runs\n"
         "                   unseen in a moment, then the show and its music go on\n"
         "                   exactly as if played from the start\n"
         "  --scenes         list the time each scene begins (a TIME for --start) and\n"
         "                   exit\n"
         "\n"
         "Without a display, in virtual time (faster than real time, the same every run;\n"
         "a TIME is seconds, like 95.5, or minutes and seconds, like 1:35.5):\n"
         "  --record FILE    record the show with its soundtrack, one frame a retrace\n"
         "                   (125875/1796 = 70.086 frames a second): FILE.mp4 (H.264 +\n"
         "                   AAC), .mkv (the same, or exact with --lossless) or .webm\n"
         "                   (VP9 + Opus); a progress bar shows on a terminal\n"
         "  --lossless       record every pixel and sample exactly (H.264 RGB + FLAC, .mkv)\n"
         "  --frames DIR     write the picture of every retrace as DIR/RETRACE.png\n"
         "  --screenshot TIME FILE\n"
         "                   write the picture shown at TIME as a PNG (may be repeated)\n"
         "  --from TIME, --to TIME\n"
         "                   record or write frames of that part of the show only\n"
         "  --size WxH       picture size at 4:3 with sharp pixels (default for video\n"
         "                   1600x1200, where a pixel is 5 x 6; pictures default to the\n"
         "                   screen's own 320x200, or 720x400 for the text screen)\n"
         "  --force          replace files that exist\n"
         "  -h, --help       show this help and exit\n"
         "  --version        show the version and exit\n"
         "\n"
         "Exit status: 0 when the show has run (or no player is resident), 1 when the\n"
         "data volume cannot be opened, 2 for a bad command line or a music file that\n"
         "cannot be played, 3 when the show's memory cannot be reserved, 4 when console\n"
         "messages, a recording or a picture cannot be written (nothing half-written is\n"
         "left), 5 when memory runs out, 130 after Ctrl+C.\n";
}

}  // namespace tusk::app
