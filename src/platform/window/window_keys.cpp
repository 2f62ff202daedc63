#include "platform/window/window_keys.h"

#include <SDL_keyboard.h>

namespace tusk::platform {

WindowAction KeyAction(int32_t key, uint16_t modifiers, bool repeat, bool fullscreen) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  if (key == SDLK_F11 || (key == SDLK_RETURN && alt)) return WindowAction::ToggleFullscreen;
  if (key == SDLK_F12) return repeat ? WindowAction::None : WindowAction::SaveScreenshot;
  if (key == SDLK_ESCAPE) return fullscreen ? WindowAction::LeaveFullscreen : WindowAction::Close;
  if (ctrl && key == SDLK_q) return WindowAction::Close;
  if (ctrl && key == SDLK_c) return WindowAction::Interrupt;
  return WindowAction::None;
}

}  // namespace tusk::platform
