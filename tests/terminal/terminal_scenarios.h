#pragma once
// Scenes for the terminal display, played by this test program itself inside a tmux
// pane: `test_terminal --scenario NAME DIR`. Each takes the terminal on standard
// output, prints a console line, shows its frames, and ends when DIR/finish appears
// (or on Ctrl+C, as the program does).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "machine/display.h"

namespace tusk::testing {

// "quadrants": a graphics frame of four colours, the top half rows 0..103, the left
// half columns 0..159, presented over and over; a console line before and one during.
// "firmware": the firmware boot scene run in virtual time, its last screen kept.
// "abort": the quadrants until the first is drawn, then the program aborts.
inline constexpr const char* kQuadrantsScenario = "quadrants";
inline constexpr const char* kFirmwareScenario = "firmware";
inline constexpr const char* kAbortScenario = "abort";
// "stop": the quadrants, the top left one flickering; once drawn, DIR/drawn appears;
// once Ctrl+Z has been taken and a frame sent after it, DIR/after-stop.
inline constexpr const char* kStopScenario = "stop";
inline constexpr const char* kScenarioBefore = "Before the show\r\n";
// Printed while the picture is up: 0xC4 is a code page 437 line.
inline constexpr const char* kScenarioDuring = "During the show \xC4\xC4\r\n";
inline constexpr const char* kScenarioDuringUtf8 = "During the show \u2500\u2500";

// The palette indices of the quadrants: top left, top right, bottom left, bottom right.
inline constexpr uint8_t kQuadrantColours[4] = {1, 2, 3, 4};
inline constexpr int kQuadrantSplitRow = 104;

std::unique_ptr<machine::DisplayFrame> QuadrantFrame();
// 0xRRGGBB of a palette index as the terminal shows it.
uint32_t ShownColour(const machine::DisplayFrame& frame, uint8_t index);

// The command line that plays `name` in `dir`.
std::string ScenarioCommand(const std::string& name, const std::filesystem::path& dir);

int RunScenario(const std::string& name, const std::filesystem::path& dir);

}  // namespace tusk::testing
