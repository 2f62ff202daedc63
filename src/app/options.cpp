#include "app/options.h"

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

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  for (size_t i = 0; i < args.size() && result.error.empty(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--no-player") {
      o.no_player = true;
    } else if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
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
         "  --fullscreen     start the window full screen (F11 or Alt+Enter toggles)\n"
         "  -h, --help       show this help and exit\n"
         "  --version        show the version and exit\n"
         "\n"
         "Exit status: 0 when the show has run (or no player is resident), 1 when the\n"
         "data volume cannot be opened, 2 for a bad command line or a music file that\n"
         "cannot be played, 130 after Ctrl+C.\n";
}

}  // namespace tusk::app
