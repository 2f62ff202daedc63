#pragma once
// The command line. Options choose how the platform is realised (display, data
// directory, player, recording, where watching starts), never what the show does.

#include <cstdint>
#include <string>
#include <vector>

#include "app/output_request.h"
#include "machine/time_text.h"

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
  bool list_scenes = false;  // --scenes: when each scene begins, then exit
  bool watch = false;        // --watch: a change to the data or the music starts the scene on screen again
  std::string colors;        // --colors: the terminal's colours ("24bit", "256", "16"); empty: from its environment

  // Made without a display, in virtual time: --record, --frames, --screenshot and
  // what goes with them.
  OutputRequest outputs;
  // Watched: where the show starts to be shown (--start SECONDS).
  uint64_t start_us = 0;
  std::string start_text;  // as typed, for messages

  bool MakesOutputs() const { return outputs.Any(); }
};

// Times as --start, --from, --to and --screenshot take them.
using machine::ParseSeconds;

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace tusk::app
