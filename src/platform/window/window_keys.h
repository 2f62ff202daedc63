#pragma once
// The window's own controls, as every player has them, and its mouse pointer. None
// changes what the show does: they are the window's, like its close button.
//   F11, Alt+Enter    full screen on or off
//   Escape            leaves full screen; outside full screen closes the window
//   Ctrl+Q            closes the window
//   Ctrl+C            interrupts (as Ctrl+C in the terminal that started the program)
//   F12               saves the picture shown (not again while the key is held)

#include <cstdint>

namespace tusk::platform {

enum class WindowAction : uint8_t { None, ToggleFullscreen, LeaveFullscreen, SaveScreenshot, Close, Interrupt };

// What a key press does: `key` an SDL key code, `modifiers` SDL's modifier bits,
// `repeat` true for the key's own repeats while held.
WindowAction KeyAction(int32_t key, uint16_t modifiers, bool repeat, bool fullscreen);

// The keys as --help and the README say them.
const char* WindowKeysText();

// The mouse pointer over the picture, as video players show it: hidden while the
// show plays, shown while the mouse moves, and hidden again once it has rested for
// kPointerRestMs. Times are any steady count of milliseconds (SDL's ticks).
inline constexpr uint32_t kPointerRestMs = 2000;

class PointerVisibility {
 public:
  // The mouse moved at `now_ms`.
  void Moved(uint32_t now_ms) {
    moved_ = true;
    moved_ms_ = now_ms;
  }
  // Whether the pointer is shown at `now_ms`.
  bool Shown(uint32_t now_ms) const { return moved_ && now_ms - moved_ms_ < kPointerRestMs; }

 private:
  bool moved_ = false;
  uint32_t moved_ms_ = 0;
};

}  // namespace tusk::platform
