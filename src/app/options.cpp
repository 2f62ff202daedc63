/*
 * Turns tusk's command line into Options and the outputs' OutputRequest from one declaration of
 * every option on a CommandLine, which ParseOptions and UsageText both build, so what is parsed
 * and what --help prints cannot drift apart. Each option's handler writes its field as the word is
 * read. The --from and --to times wait in a Reading, and a closing Check turns them into retraces
 * once every word has been read, so their order on the line does not matter. The rules of which
 * options go together are declared after the options, and --help or --version set aside every
 * error but an unknown or unexpected word.
 */
#include "app/options.h"

#include <algorithm>

#include "command_line/command_line.h"
#include "platform/record/gif_recorder.h"
#include "platform/record/video_recorder.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/window/window_keys.h"
#include "show/exit_status.h"

namespace tusk::app {

namespace {

// "WxH" with both sides even and within the recorder's limits.
bool ParseSize(const std::string& text, int& width, int& height) {
  // The x must have a digit on each side, and each side has at most five characters, so a side is
  // at most 99999 and sides[i] * 10 cannot overflow an int; "1600x1200" gives x = 4 and four
  // characters after it.
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size() || x > 5 || text.size() - x - 1 > 5) return false;
  int sides[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
  for (int i = 0; i < 2; ++i) {
    for (const char c : parts[i]) {
      // Anything but a digit refuses the whole size, a sign or a space included; neither side can
      // be empty, as the test above already saw to.
      if (c < '0' || c > '9') return false;
      sides[i] = sides[i] * 10 + (c - '0');
    }
    // Each side must lie within the recorder's limits and be even: "641x480" fails on 641 % 2.
    if (sides[i] < platform::kSmallestRecordSide || sides[i] > platform::kLargestRecordSide || sides[i] % 2 != 0) {
      return false;
    }
  }
  // The outputs are written only when both sides have passed, so a refused size leaves the earlier
  // width and height as they were.
  width = sides[0];
  height = sides[1];
  return true;
}

// What is read on the way to the options: the stretch as given, so that --to can be
// checked against --from whichever comes first.
struct Reading {
  // from_us starts at 0, the show's start; to_us at UINT64_MAX stands for no --to, which Check
  // tests before it sets an end.
  uint64_t from_us = 0;
  uint64_t to_us = UINT64_MAX;
  std::string to_text;
};

// The whole command line, declared once: each option, its words for --help, and how
// it goes with the others. The outputs' request is filled as it is read.
void Declare(CommandLine& line, Options& o, Reading& reading) {
  OutputRequest& out = o.outputs;
  // Keeps the text as typed even when it is not a time, so later messages can quote it, and
  // reports the failure through NotATimeText under the option's own name.
  auto time = [](const std::string& name, uint64_t& us, std::string& typed) {
    return [name, &us, &typed](const std::string& v) -> std::string {
      typed = v;
      if (ParseSeconds(v, us)) return {};
      return machine::NotATimeText(name, v);
    };
  };
  // A plain value: stored as given, never refused here; whether the path or folder is usable is
  // settled later.
  auto text = [](std::string& field) {
    return [&field](const std::string& v) -> std::string {
      field = v;
      return {};
    };
  };

  line.Value("--display", "MODE", "a display",
             "where to show it: auto (a window when a display exists, else the "
             "terminal when standard output is one, else headless), window, terminal (colour half-block cells and "
             "text), or headless (nothing shown; the show runs in virtual time, as fast as it can)",
             [&o](const std::string& v) -> std::string {
               // Any other word is refused, naming the four choices; a later --display overwrites
               // an earlier one.
               if (v == "auto") o.display = DisplayChoice::Auto;
               else if (v == "window") o.display = DisplayChoice::Window;
               else if (v == "terminal") o.display = DisplayChoice::Terminal;
               else if (v == "headless") o.display = DisplayChoice::Headless;
               else return "unknown display '" + v + "' (choose auto, window, terminal or headless)";
               return {};
             });
  // Headless shows nothing: it chooses no display for what goes with a display.
  line.GivenWhen("--display",
                 [&o] { return o.display == DisplayChoice::Window || o.display == DisplayChoice::Terminal; });
  line.Value("--data", "DIR", "a directory",
             "read the data from DIR alone, instead of looking for it: a folder tusk-vol extract made (its "
             "volume.txt and the pictures it names) is built as tusk-vol build builds it, and played; any other "
             "folder's tusk.vol is played",
             text(o.data_dir));
  line.Value("--music", "FILE", "a file",
             "play FILE (any module libopenmpt reads: MOD, XM, S3M, IT...) instead of "
             "the default soundtrack, tusk.xm, which is looked for in the data directory, beside the program, then "
             "in the installed data directory; without either the player is not present",
             text(o.music));
  line.Value("--colors", "KIND", "a kind of colours",
             "the colours the terminal shows: 24bit, 256 or 16 (by "
             "default what COLORTERM and TERM say it has)",
             [&o](const std::string& v) -> std::string {
               // The colours are parsed into a throwaway only to check the word; o.colors keeps
               // the text, which OpenTerminal parses again over what COLORTERM and TERM suggested.
               platform::TerminalColours colours{};
               if (!platform::ParseTerminalColours(v, colours))
                 return "unknown colours '" + v + "' (choose 24bit, 256 or 16)";
               o.colors = v;
               return {};
             });
  line.Flag("--mute", o.mute, "play silently; the music clock runs just the same");
  line.Flag("--no-player", o.no_player, "start as if no music player were resident");
  line.Flag("--fullscreen", o.fullscreen,
            "start the window full screen (F11 or Alt+Enter toggles, Escape leaves it; "
            "the keys are below)");
  // start_us becomes a retrace in WatchFrom, and start_text is passed with it so a start past the
  // end can be refused in the user's own words.
  line.Value("--start", "TIME", "a time",
             "start watching TIME into the show: what comes before runs unseen in a "
             "moment, then the show and its music go on exactly as if played from the start",
             time("--start", o.start_us, o.start_text));
  line.Flag("--watch", o.watch,
            "while the show plays, watch its data (the volume, or every file of a --data folder) and the music: "
            "after a change the scene on the screen starts again from its beginning with them; a change that does "
            "not load is said in one line, and the show goes on as it was");
  line.Flag("--scenes", o.list_scenes, "list the time each scene begins (a TIME for --start) and exit");

  line.Group(
      "Without a display, in virtual time (faster than real time, the same every run; a TIME is seconds, "
      "like 95.5, or minutes and seconds, like 1:35.5):");
  line.Value("--record", "FILE", "a file",
             "record the show with its soundtrack: FILE.mp4 (H.264 + AAC), .mkv (the "
             "same, or exact with --lossless) or .webm (VP9 + Opus); each picture is one frame from the retrace it "
             "appears at (125875/1796 = 70.086 a second) until the retrace that replaces it; a progress bar shows "
             "on a terminal. FILE.gif makes a clip to share (choose a stretch with --from and --to): the show's "
             "exact pixels and colours, no sound, 640x480 unless --size, each picture at the 1/50 s nearest it",
             text(out.video.path));
  line.Flag("--lossless", out.video.lossless, "record every pixel and sample exactly: H.264 RGB + FLAC, in a .mkv");
  line.Flag("--every-retrace", out.video.every_retrace,
            "record a frame for every retrace, even where the picture holds: a "
            "constant 70.086 frames a second for editors that want one; a larger file, made more slowly");
  line.Value("--frames", "DIR", "a directory", "write the picture of every retrace as DIR/RETRACE.png",
             text(out.frames_dir));
  line.Pairs(
      "--screenshot", "TIME FILE", "a time and a file", "write the picture shown at TIME as a PNG (may be repeated)",
      [&out](const std::string& when, const std::string& path) -> std::string {
        // Each pair is checked as it comes: a TIME that does not parse, or a FILE named by an
        // earlier --screenshot, stops the parse; the same TIME twice with two files is allowed.
        uint64_t us = 0;
        if (!ParseSeconds(when, us)) {
          return machine::NotATimeText("--screenshot", when);
        }
        for (const Screenshot& other : out.screenshots) {
          if (other.path == path) return "--screenshot names '" + path + "' twice";
        }
        // The retrace is what is drawn; the seconds and the text as typed go with it for the
        // messages and checks made later.
        out.screenshots.push_back({machine::RetraceAtMicroseconds(us), path, static_cast<double>(us) / 1e6, when});
        return {};
      });
  line.Value("--sheet", "FILE", "a file",
             "write a contact sheet as a PNG: a frame of every scene (the fullest of seven moments across it), "
             "with the scene's number, name and time under it: all the show's art in one look (with --data DIR, "
             "a folder's art)",
             text(out.sheet_path));
  // Both times go into the Reading rather than straight into the request, because --to can only be
  // checked against --from once both are known.
  line.Value("--from", "TIME", "a time", "record or write frames from TIME on",
             time("--from", reading.from_us, out.from_text));
  line.Value("--to", "TIME", "a time", "record or write frames up to TIME",
             time("--to", reading.to_us, reading.to_text));
  line.Value("--size", "WxH", "a size",
             "picture size at 4:3 with sharp pixels: by default 1600x1200 for video, "
             "where a pixel is 5 x 6, 640x480 for a GIF clip (whole pixels repeated, never blended), and the "
             "screen's own 320x200 (720x400 for the text screen) for pictures; for --sheet, the size of each "
             "frame (320x200 by default)",
             [&out](const std::string& v) -> std::string {
               // One size serves both the still pictures and the video; the GIF clip's own default
               // is applied by Check only when --size is absent.
               if (ParseSize(v, out.picture_width, out.picture_height)) {
                 out.video.width = out.picture_width;
                 out.video.height = out.picture_height;
                 return {};
               }
               return "--size needs WIDTHxHEIGHT, both even, " + std::to_string(platform::kSmallestRecordSide) +
                      " to " + std::to_string(platform::kLargestRecordSide) + ", not '" + v + "'";
             });
  line.Flag("--force", out.video.overwrite,
            "replace files that exist (only regular files: never a directory, a device, a named "
            "pipe or a socket, nor a file the show reads; through a symbolic link, the file it names)");
  line.Group("");
  line.Flag("-h,--help", o.help, "show this help and exit");
  line.Flag("--version", o.version, "show the version and exit");

  // What goes together.
  const std::vector<std::string> outputs = {"--record", "--frames", "--screenshot", "--sheet"};
  // --scenes lets through only the four options named here; any other option given with it is
  // refused with this message.
  line.Only("--scenes", {"--data", "--music", "--mute", "--no-player"},
            "--scenes lists the scenes and exits; it goes with --data, --music, --mute and --no-player only");
  // The same three exclusions are declared for each of the four outputs, so any one of them alone
  // is enough to refuse --display, --start or --colors.
  for (const std::string& output : outputs) {
    line.Excludes(output, {"--display"},
                  "--record, --frames, --screenshot and --sheet run without a display; leave out --display");
    line.Excludes(output, {"--start"}, "--start is for watching; --from chooses where a recording begins");
    line.Excludes(output, {"--colors"}, "--colors is for the terminal; recordings and pictures keep every colour");
  }
  line.Excludes("--watch", outputs, "--watch is for watching; recordings and pictures are made once");
  line.Excludes("--no-player", {"--music"},
                "--no-player starts as if no music player were resident; leave out --music");
  line.Excludes("--no-player", outputs,
                "--no-player shows the show's absent-player message alone: there is nothing to record or picture");
  // These options mean something only for a recording or a picture, so each is refused unless one
  // of the outputs it names is given too.
  line.Needs("--size", outputs);
  line.Needs("--force", outputs);
  line.Needs("--lossless", {"--record"});
  line.Needs("--every-retrace", {"--record"});
  line.Needs("--from", {"--record", "--frames"});
  line.Needs("--to", {"--record", "--frames"});
  line.Check([&out, &reading, &line]() -> std::string {
    // Runs after every option has been read; --from 10 --to 10 is refused, since nothing would be
    // left between them.
    if (line.Given("--to") && reading.to_us <= reading.from_us) return "--to must come after --from";
    out.from_retrace = machine::RetraceAtMicroseconds(reading.from_us);
    out.from_seconds = static_cast<double>(reading.from_us) / 1e6;
    // The end is the first retrace no longer kept: the one shown at --to.
    if (reading.to_us != UINT64_MAX) {
      // Two times a few milliseconds apart can fall on the same retrace; taking the larger value
      // keeps at least the retrace at --from.
      out.to_retrace = std::max(machine::RetraceAtMicroseconds(reading.to_us), out.from_retrace + 1);
    }
    // A .gif path with no --size swaps the 1600x1200 video default for the clip's smaller one
    // before the recorder's settings are checked.
    if (platform::IsGifClip(out.video.path) && !line.Given("--size")) {
      out.video.width = platform::kDefaultClipWidth;
      out.video.height = platform::kDefaultClipHeight;
    }
    // The recorder's settings are checked only when --record was given, and that check's text, if
    // any, becomes the parse error.
    return out.video.path.empty() ? std::string() : platform::CheckRecorderSettings(out.video);
  });
}

constexpr char kUsage[] = "[OPTION]...";
constexpr char kAbout[] =
    "Plays the show: pictures, palette effects, two 3D objects and a firmware screen, timed by the display's 70 Hz "
    "retrace and the music player's clock. The pictures come from tusk.vol: the one in the current directory, else "
    "the one beside the program, else the one in its installed data directory (../share/tusk from the program's "
    "own).\n\n"
    "The show contains flashing light: the whole screen pulses white from 0:52 to 1:01, over the storm.";
}  // namespace

// Declares into the result's own Options, so every handler fills it while the line is parsed; the
// Reading lives only for this call.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Reading reading;
  CommandLine line("tusk", kUsage, kAbout);
  Declare(line, result.options, reading);
  result.error = line.Parse(args);
  // Help and the version are answered before anything is checked.
  if (result.options.help || result.options.version) {
    // rfind with position 0 is a prefix test: with --help, an unknown or unexpected word is still
    // reported, and every other error is dropped so the help can be shown.
    const bool unknown = result.error.rfind("unknown option", 0) == 0 || result.error.rfind("unexpected", 0) == 0;
    if (!unknown) result.error.clear();
  }
  return result;
}

// Declares into throwaway Options and Reading only to get the help text, then adds the window's
// keys and the exit statuses after it.
std::string UsageText() {
  Options unused;
  Reading unread;
  CommandLine line("tusk", kUsage, kAbout);
  Declare(line, unused, unread);
  return line.Help(std::string(platform::WindowKeysText()) + "\n\n" + ExitStatusText());
}

}  // namespace tusk::app
