#pragma once
// The commands of tusk-vol. Each takes its own arguments (after the command word),
// writes its results to standard output and its errors to standard error, and returns
// the process exit status.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "command_line/command_line.h"
#include "volume_folder/entry_pngs.h"
#include "volume_folder/manifest.h"
#include "volume_folder/palette_agreement.h"

namespace tusk::tools {

using Args = std::vector<std::string>;

// Exit statuses every command shares.
inline constexpr int kExitUsage = 2;       // a bad command line
inline constexpr int kExitOutputLost = 4;  // what a command had to say could not be written

// Reads a command's arguments through its declared command line (`help` is the flag
// it declared for -h, --help). True when the command goes on; otherwise `status` is
// what to end with: 0 once the help is printed, kExitUsage after saying what is wrong,
// such as one of the `named` values (its name in the usage, and where it was read to)
// given empty.
bool ParseCommand(app::CommandLine& line, const std::string& command, const Args& args, const bool& help, int& status,
                  std::initializer_list<std::pair<const char*, const std::string*>> named = {});

int ListCommand(const Args& args);
int CheckCommand(const Args& args);
int ExtractCommand(const Args& args);
int BuildCommand(const Args& args);
int ImportCommand(const Args& args);

// What the folders of extract, import and build are made of: the library the program
// builds them with too.
using volume_folder::CheckPictureColours;
using volume_folder::EntryWhere;
using volume_folder::FormatManifest;
using volume_folder::HeldColour;
using volume_folder::kManifestName;
using volume_folder::kSwatchSide;
using volume_folder::Manifest;
using volume_folder::ManifestEntry;
using volume_folder::ParseManifest;
using volume_folder::ReadPicture;
using volume_folder::ReadSprite;
using volume_folder::ReadSwatch;
using volume_folder::Reduce8To6;
using volume_folder::Rgb6;
using volume_folder::ScreenColours;
using volume_folder::ShownPicture;
using volume_folder::SwatchPixels;
using volume_folder::WithoutStream;

}  // namespace tusk::tools
