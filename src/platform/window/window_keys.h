#pragma once
// The window's own controls, as every player has them. None changes what the show
// does: they are the window's, like its close button.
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

}  // namespace tusk::platform
