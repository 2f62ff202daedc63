#pragma once
// What the display shows at one retrace, and the small interface every display
// backend implements (window, terminal, headless, recorders).

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/text_console.h"
#include "machine/vga_palette.h"

namespace tusk::machine {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight;

enum class VideoMode : uint8_t { Text, Graphics };

// One finished picture of the screen: the graphics frame in the palette in force, or
// the text screen with its cursor.
struct DisplayFrame {
  uint64_t retrace = 0;
  VideoMode mode = VideoMode::Text;
  std::array<uint8_t, kScreenBytes> pixels{};
  PaletteBytes palette{};
  TextConsole text{};
  // False until the show first switches modes: before that the display still belongs
  // to the console the program was started from.
  bool show_owns_display = false;
};

class Display {
 public:
  virtual ~Display() = default;
  // False when the backend shows nothing, so frames need not be composed for it.
  virtual bool WantsFrames() const { return true; }
  // Called once per retrace from the show's thread; must not block for long.
  virtual void Present(const DisplayFrame& frame) = 0;
};

// Shows nothing.
class NullDisplay final : public Display {
 public:
  bool WantsFrames() const override { return false; }
  void Present(const DisplayFrame&) override {}
};

}  // namespace tusk::machine
