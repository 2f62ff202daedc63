// What each key does in the window.
#include "platform/window/window_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

namespace tusk::platform {
namespace {

TEST(WindowKeys, EachKeyDoesWhatAPlayersWindowDoes) {
  struct Case {
    int32_t key;
    uint16_t modifiers;
    bool repeat;
    bool fullscreen;
    WindowAction action;
  };
  const Case cases[] = {
      {SDLK_F11, KMOD_NONE, false, false, WindowAction::ToggleFullscreen},
      {SDLK_F11, KMOD_NONE, false, true, WindowAction::ToggleFullscreen},
      {SDLK_RETURN, KMOD_LALT, false, false, WindowAction::ToggleFullscreen},
      {SDLK_RETURN, KMOD_NONE, false, false, WindowAction::None},
      {SDLK_ESCAPE, KMOD_NONE, false, true, WindowAction::LeaveFullscreen},
      {SDLK_ESCAPE, KMOD_NONE, false, false, WindowAction::Close},
      {SDLK_q, KMOD_LCTRL, false, true, WindowAction::Close},
      {SDLK_q, KMOD_RCTRL, false, false, WindowAction::Close},
      {SDLK_q, KMOD_NONE, false, false, WindowAction::None},
      {SDLK_c, KMOD_LCTRL, false, true, WindowAction::Interrupt},
      {SDLK_c, KMOD_NONE, false, false, WindowAction::None},
      {SDLK_F12, KMOD_NONE, false, false, WindowAction::SaveScreenshot},
      {SDLK_F12, KMOD_NONE, true, false, WindowAction::None},
      {SDLK_SPACE, KMOD_NONE, false, false, WindowAction::None},
      {SDLK_RETURN, KMOD_NONE, false, true, WindowAction::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyAction(c.key, c.modifiers, c.repeat, c.fullscreen), c.action)
        << "key " << c.key << " modifiers " << c.modifiers << (c.fullscreen ? " full screen" : "");
  }
}

}  // namespace
}  // namespace tusk::platform
