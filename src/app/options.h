#pragma once
// The command line. Options choose how the platform is realised (display, data
// directory, player), never what the show does.

#include <string>
#include <vector>

namespace tusk::app {

enum class DisplayChoice { Auto, Window, Terminal, Headless };

struct Options {
  DisplayChoice display = DisplayChoice::Auto;
  bool no_player = false;
  std::string data_dir;  // empty: the current directory
  std::string music;     // a module to play instead of the default soundtrack
  bool mute = false;     // play silently, with the same clock
  bool fullscreen = false;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace tusk::app
