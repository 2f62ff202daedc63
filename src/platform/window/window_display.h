#pragma once
// The window: the latest retrace's picture at 4:3, sharp at any size, presented at the
// monitor's refresh on the main thread while the show runs on its own thread, so that
// presentation never slows the show. It is drawn again only when the picture or the
// window changed, scaled in one pass.
//
// The window's own controls, like its close button: F11 (or Alt+Enter) toggles full
// screen, Escape leaves full screen (or closes the window when it is not full
// screen), Ctrl+Q closes it and Ctrl+C interrupts, F12 saves a screenshot. No key
// changes what the show does.

#include <atomic>
#include <memory>
#include <string>

#include "machine/console.h"
#include "platform/live/live_display.h"
#include "platform/record/frame_writer.h"
#include "platform/record/picture_scaler.h"
#include "platform/text/screen_image.h"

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
  // Running out of memory ends the program (status 5).
  LiveEnd Run(const std::atomic<bool>& finished) override;
  void WakeUp() override;
  // The window goes at once.
  void Close() override;

 private:
  explicit WindowDisplay(const machine::Diagnostics& notes) : notes_(notes) {}
  LiveEnd ShowFrames(const std::atomic<bool>& finished);
  void Draw();
  void ToggleFullscreen();
  // F12: the picture shown now, as tusk-RETRACE.png in the current directory.
  void SaveScreenshot();

  const machine::Diagnostics& notes_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the picture scaled to the window's 4:3 rectangle
  int texture_w_ = 0, texture_h_ = 0;
  bool picture_changed_ = false;  // a picture not yet drawn

  std::unique_ptr<machine::DisplayFrame> shown_ = std::make_unique<machine::DisplayFrame>();
  std::unique_ptr<machine::DisplayFrame> incoming_ = std::make_unique<machine::DisplayFrame>();
  ScreenImage image_;   // the picture at its own size
  ScreenImage scaled_;  // and at the window's
  PictureScaler scaler_;
  bool have_picture_ = false;
  FrameWriter screenshots_{kSharpPictureWidth, kSharpPictureHeight};
};

}  // namespace tusk::platform
