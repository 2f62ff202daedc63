// What each key does in the window.
#include "platform/window/window_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace tusk::platform {
namespace {

using testing::Words;

// KeyAction turns a key, its modifiers, whether it is a repeat and whether the window is full
// screen into one action.
TEST(WindowKeys, EachKeyDoesWhatAPlayersWindowDoes) {
  struct Case {
    int32_t key;
    uint16_t modifiers;
    bool repeat;
    bool fullscreen;
    WindowAction action;
  };
  // Escape leaves full screen when in full screen and closes the window otherwise. Ctrl+Q closes
  // with either Ctrl. A repeated F12 is ignored, so holding the key saves one screenshot. Enter
  // acts only together with Alt.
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

// The keys named in the help text must be named in the README as well.
TEST(WindowKeys, AreSaidInTheReadmeAsInTheHelp) {
  const std::string keys = WindowKeysText();
  for (const char* key : {"F11", "Alt+Enter", "Escape", "Ctrl+Q", "F12", "Ctrl+C"}) {
    EXPECT_NE(keys.find(key), std::string::npos) << key;
  }
  // TUSK_README gives the README's path for the test to read.
  std::ifstream readme(TUSK_README);
  ASSERT_TRUE(readme) << TUSK_README;
  std::ostringstream text;
  text << readme.rdbuf();
  // Both texts are passed through Words before the search, so the help text must appear in the
  // README as one run.
  EXPECT_NE(Words(text.str()).find(Words(keys)), std::string::npos) << "README.md should say, as --help does:\n"
                                                                    << keys;
}

TEST(PointerVisibility, HiddenWhileTheShowPlaysShownWhileTheMouseMoves) {
  PointerVisibility pointer;
  // The pointer stays hidden until the first move, however late that comes.
  EXPECT_FALSE(pointer.Shown(0)) << "hidden from the start";
  EXPECT_FALSE(pointer.Shown(100000));
  pointer.Moved(5000);
  EXPECT_TRUE(pointer.Shown(5000));
  // The pointer is shown for kPointerRestMs after a move and hidden from then on.
  EXPECT_TRUE(pointer.Shown(5000 + kPointerRestMs - 1));
  EXPECT_FALSE(pointer.Shown(5000 + kPointerRestMs)) << "hidden again once the mouse rests";
  pointer.Moved(5000 + kPointerRestMs + 10);
  EXPECT_TRUE(pointer.Shown(5000 + kPointerRestMs + 10)) << "and shown again when it moves";
  // SDL's 32-bit ticks wrap after 49 days: the rest is counted across the wrap.
  pointer.Moved(0xFFFFFF00u);
  // In unsigned arithmetic, 0x10 is 0x110 ticks after 0xFFFFFF00, still within the rest, so the
  // pointer is still shown.
  EXPECT_TRUE(pointer.Shown(0x10u));
  EXPECT_FALSE(pointer.Shown(0xFFFFFF00u + kPointerRestMs));
}

}  // namespace
}  // namespace tusk::platform
