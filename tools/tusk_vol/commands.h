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

// 6-bit palette intensities as 8-bit PNG colours and back; Reduce8To6 inverts
// machine::Expand6To8 exactly and takes any other 8-bit value to the nearest 6-bit one.
constexpr uint8_t Reduce8To6(uint8_t v) { return static_cast<uint8_t>((v * 63u + 127u) / 255u); }

// A palette swatch: 16 x 16 cells of 8 x 8 pixels, cell i (row-major) in colour i.
inline constexpr int kSwatchCells = 16;
inline constexpr int kSwatchCellPixels = 8;
// The largest swatch build reads: cells of up to 64 x 64 pixels, a megabyte of indices.
inline constexpr int kLargestSwatchSide = kSwatchCells * 64;
inline constexpr int kSwatchSide = kSwatchCells * kSwatchCellPixels;

// The indices of the swatch extract writes: kSwatchSide x kSwatchSide pixels.
std::vector<uint8_t> SwatchPixels();

// A palette's 768 6-bit bytes as the 8-bit colours of a picture PNG, as the scene puts
// them on the screen: with `colour_cycle`, colour 0 black and colour 1 grey (60, 60, 60).
std::vector<uint8_t> ScreenColours(std::span<const uint8_t> palette, bool colour_cycle);

}  // namespace tusk::tools
