/*
 * Maps one SDL key press to a window action by fixed checks in order, and gives the help text for
 * the same keys; the two must be changed together.
 */
#include "platform/window/window_keys.h"

#include <SDL_keyboard.h>

namespace tusk::platform {

WindowAction KeyAction(int32_t key, uint16_t modifiers, bool repeat, bool fullscreen) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  // Checked before the Ctrl tests, so Ctrl+F11 or Ctrl+Alt+Enter still toggle full screen;
  // KMOD_CTRL and KMOD_ALT match either the left or the right key.
  if (key == SDLK_F11 || (key == SDLK_RETURN && alt)) return WindowAction::ToggleFullscreen;
  if (key == SDLK_F12) return repeat ? WindowAction::None : WindowAction::SaveScreenshot;
  if (key == SDLK_ESCAPE) return fullscreen ? WindowAction::LeaveFullscreen : WindowAction::Close;
  if (ctrl && key == SDLK_q) return WindowAction::Close;
  if (ctrl && key == SDLK_c) return WindowAction::Interrupt;
  return WindowAction::None;
}

const char* WindowKeysText() {
  return "Keys in the window: F11 or Alt+Enter turns full screen on or off; Escape leaves full screen, or else "
         "closes the window, as Ctrl+Q and the close button do (status 0); F12 saves the picture shown as "
         "tusk-RETRACE.png in the current directory; Ctrl+C ends the program at once (status 130). The mouse pointer "
         "shows while the mouse moves. No key changes what the show does.";
}

}  // namespace tusk::platform
