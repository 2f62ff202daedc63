#include "fx/firmware_boot_scene.h"

#include <array>
#include <charconv>

namespace tusk::fx {

namespace {

// Texts are code page 437 byte strings that carry their own CR LF and end in '$'.
constexpr const char* kBanner = "AMI BIOS    v.1.3     (c)1995 American Megatrends\r\n$";
constexpr const char* kEmptyLine = "\r\n$";
constexpr const char* kProcessor = "PENTIUM CPU at 100 Mhz\r\n$";
constexpr const char* kTestingMemory = "Testing Memory...\r\n$";

constexpr const char* kConfigurationTop = "  \r\n$";
constexpr const char* kConfigurationBanner = "                               Award software inc.\r\n$";

// Box rows: a border byte, 75 inner bytes, a border byte, CR LF, '$' (and the NUL
// that closes the C string).
constexpr int kBoxInnerColumns = 75;
using BoxText = std::array<char, kBoxInnerColumns + 2 + 3 + 1>;

constexpr char Byte(unsigned value) { return static_cast<char>(value); }

constexpr BoxText BoxLine(char left, const char* inner, char fill, char right) {
  BoxText text{};
  text[0] = left;
  for (int i = 0; i < kBoxInnerColumns; ++i) text[static_cast<size_t>(i + 1)] = inner != nullptr ? inner[i] : fill;
  text[kBoxInnerColumns + 1] = right;
  text[kBoxInnerColumns + 2] = '\r';
  text[kBoxInnerColumns + 3] = '\n';
  text[kBoxInnerColumns + 4] = '$';
  text[kBoxInnerColumns + 5] = '\0';
  return text;
}
// A border of one byte repeated between two corner bytes.
constexpr BoxText BoxRule(unsigned left, unsigned fill, unsigned right) {
  return BoxLine(Byte(left), nullptr, Byte(fill), Byte(right));
}
// A row of entries between the single vertical sides; the inner text must be exactly
// 75 characters, which the array type checks.
constexpr BoxText BoxRow(const char (&inner)[kBoxInnerColumns + 1]) {
  return BoxLine(Byte(0xB3), inner, ' ', Byte(0xB3));
}

constexpr BoxText kBoxTop = BoxRule(0xD5, 0xCD, 0xB8);
constexpr BoxText kBoxCpu = BoxRow("Cpu Type:       Brovo 8                   Base Memory:     1 Kb            ");
constexpr BoxText kBoxCoprocessor =
    BoxRow("Co-Processor:   Na wczasach               Extended Memory: Ni ma           ");
constexpr BoxText kBoxClock = BoxRow("CPU Clock:      Casio                     Cache Memory:    Kasze memory?   ");
constexpr BoxText kBoxSeparator = BoxRule(0xC3, 0xC4, 0xB4);
constexpr BoxText kBoxDriveA = BoxRow("Disc drive A:  magnetofon                 Hard disk C: 10 Mb               ");
constexpr BoxText kBoxDriveB = BoxRow("Disc drive B:  suszarka                   Hard disk D: wypadl              ");
constexpr BoxText kBoxKeyboard = BoxRow("Keyboard:      ino joystick               Mouse: Ino kulka zostala         ");
constexpr BoxText kBoxEmpty = BoxRow("                                                                           ");
constexpr BoxText kBoxBottom = BoxRule(0xC0, 0xC4, 0xD9);

// The configuration screen, rows 0 to 11 in order.
constexpr std::array<const char*, 12> kConfigurationScreen = {
    kConfigurationTop,      kConfigurationBanner, kBoxTop.data(),       kBoxCpu.data(),
    kBoxCoprocessor.data(), kBoxClock.data(),     kBoxSeparator.data(), kBoxDriveA.data(),
    kBoxDriveB.data(),      kBoxKeyboard.data(),  kBoxEmpty.data(),     kBoxBottom.data()};

// One count value as its decimal digits, CR LF and '$'.
void PrintCount(machine::Console& console, int value) {
  char text[16] = {};
  const auto [end, ec] = std::to_chars(text, text + sizeof text - 4, value);
  (void)ec;  // five digits at most: it always fits
  end[0] = '\r';
  end[1] = '\n';
  end[2] = '$';
  console.PrintString(text);
}

}  // namespace

void FirmwareBootScene(Stage& stage) {
  machine::VideoDevice& video = stage.video;
  machine::Console& console = stage.console;
  video.SetTextMode();

  // The scene starts at its point in the music. No time-out: the show only gets here
  // once the player's clock has been seen to run.
  while (stage.clock.Read() < kFirmwareBootClock) {
  }

  console.PrintString(kBanner);
  video.WaitFrames(kBannerRetraces);
  console.PrintString(kEmptyLine);
  console.PrintString(kProcessor);
  console.PrintString(kTestingMemory);
  video.WaitFrames(kMemoryTestRetraces);

  // Every value goes over the one before it at the start of row 4; no value is shorter
  // than the one before, so nothing of the old one remains.
  for (int i = 1; i <= kMemoryCountValues; ++i) {
    for (int page = 0; page < 4; ++page) video.Text().SetCursor(page, kMemoryCountRow, 0);
    video.WaitFrames(kMemoryStepRetraces);
    PrintCount(console, i * kMemoryCountStep);
  }
  video.WaitFrames(kLastCountRetraces);

  video.SetTextMode();
  for (const char* text : kConfigurationScreen) console.PrintString(text);
  video.WaitFrames(kConfigurationRetraces);
}

}  // namespace tusk::fx
