#pragma once
// The window: the latest retrace's picture at 4:3, sharp at any size, presented at the
// monitor's refresh on the main thread while the show runs on its own thread, so that
// presentation never slows the show. F11 (or Alt+Enter) toggles full screen, F12 saves
// a screenshot; no key changes what the show does.

#include <atomic>
#include <memory>
#include <string>

#include "machine/console.h"
#include "platform/frame_writer.h"
#include "platform/live_display.h"
#include "platform/screen_image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace tusk::platform {

class WindowDisplay final : public LiveDisplay {
 public:
  // Opens the window, or returns nullptr with the reason in `error`.
  // F12's notes (the screenshot saved, or why not) go to `notes`.
  static std::unique_ptr<WindowDisplay> Open(bool fullscreen, const machine::Diagnostics& notes, std::string& error);
  // True when a window system can be reached at all.
  static bool Available();
  ~WindowDisplay() override;

  // Main thread: handles events and shows the latest picture until `finished` is set
  // (then WakeUp() ends the wait at once), the window is closed, or Ctrl+C is pressed.
  LiveEnd Run(const std::atomic<bool>& finished) override;
  void WakeUp() override;
  // The window goes at once.
  void Close() override;

 private:
  explicit WindowDisplay(const machine::Diagnostics& notes) : notes_(notes) {}
  void Draw();
  void ToggleFullscreen();
  // F12: the picture shown now, as tusk-RETRACE.png in the current directory.
  void SaveScreenshot();

  const machine::Diagnostics& notes_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* native_ = nullptr;  // the picture at its own size
  SDL_Texture* scaled_ = nullptr;  // at an integer multiple of it, nearest neighbour
  int native_w_ = 0, native_h_ = 0, scaled_w_ = 0, scaled_h_ = 0;

  std::unique_ptr<machine::DisplayFrame> shown_ = std::make_unique<machine::DisplayFrame>();
  ScreenImage image_;
  bool have_picture_ = false;
  FrameWriter screenshots_{kSharpPictureWidth, kSharpPictureHeight};
};

}  // namespace tusk::platform
