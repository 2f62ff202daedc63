#pragma once
// The window: the latest retrace's picture at 4:3, sharp at any size, presented at the
// monitor's refresh on the main thread while the show runs on its own thread, so that
// presentation never slows the show. F11 (or Alt+Enter) toggles full screen, F12 saves
// a screenshot; no key changes what the show does.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/display.h"
#include "platform/frame_writer.h"
#include "platform/screen_image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace tusk::platform {

enum class WindowEnd { ShowFinished, Closed, Interrupted };

class WindowDisplay final : public Display {
 public:
  // Opens the window, or returns nullptr with the reason in `error`.
  static std::unique_ptr<WindowDisplay> Open(bool fullscreen, std::string& error);
  // True when a window system can be reached at all.
  static bool Available();
  ~WindowDisplay() override;

  // Show thread: hands over the picture of one retrace.
  void Present(const DisplayFrame& frame) override;

  // Main thread: handles events and shows the latest picture until `finished` is set
  // (then WakeUp() ends the wait at once), the window is closed, or Ctrl+C is pressed.
  // Running out of memory ends the program (status 5).
  WindowEnd Run(const std::atomic<bool>& finished);
  // Any thread: makes Run look at `finished` again now.
  static void WakeUp();

 private:
  WindowDisplay() = default;
  WindowEnd ShowFrames(const std::atomic<bool>& finished);
  void Draw();
  void ToggleFullscreen();
  // F12: the picture shown now, as tusk-RETRACE.png in the current directory.
  void SaveScreenshot();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* native_ = nullptr;  // the picture at its own size
  SDL_Texture* scaled_ = nullptr;  // at an integer multiple of it, nearest neighbour
  int native_w_ = 0, native_h_ = 0, scaled_w_ = 0, scaled_h_ = 0;

  std::mutex mutex_;
  DisplayFrame pending_;
  bool has_pending_ = false;
  DisplayFrame shown_;
  ScreenImage image_;
  bool have_picture_ = false;
  FrameWriter screenshots_{kSharpPictureWidth, kSharpPictureHeight};
};

}  // namespace tusk::platform
