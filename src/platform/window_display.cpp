/*
 * Shows the frames in an SDL window. The show's thread hands each frame to Present, which stores
 * it as pending under a mutex and pushes a wake event. The main thread's ShowFrames waits on
 * events, handles keys and closing, swaps the pending frame in and draws it through textures kept
 * between frames. Open installs signal handlers that only set a flag the loop polls.
 */
#include "platform/window_display.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/out_of_memory.h"
#include "platform/output_file.h"

namespace tusk::platform {

namespace {

// Set from the signal handler and read at the top of each ShowFrames pass, so Ctrl+C is seen
// within one 20 ms wait.
std::atomic<bool> g_interrupted{false};
// Stays at -1 until the first Open registers it; WakeUp does nothing before then, and later Opens
// reuse the same event type.
Uint32 g_wake_event = static_cast<Uint32>(-1);

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

// The largest 4:3 rectangle that fits the output, centred.
SDL_Rect FourByThree(int out_w, int out_h) {
  // For example 1920 x 1080: 1440 tall is too much, so 1440 x 1080 at (240, 0); 800 x 800 gives
  // 800 x 600 at (0, 100).
  int w = out_w;
  int h = out_w * 3 / 4;
  if (h > out_h) {
    h = out_h;
    w = out_h * 4 / 3;
  }
  return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

}  // namespace

bool WindowDisplay::Available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::unique_ptr<WindowDisplay> WindowDisplay::Open(bool fullscreen, std::string& error) {
  // Ctrl+C is ours to handle, so it can end the program with its own status.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // Without a window system SDL falls back to drivers that show nothing; a window
  // nobody can see is not one, unless such a driver was asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      (asked == nullptr || *asked == '\0')) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no window system could be reached";
    return nullptr;
  }
  std::unique_ptr<WindowDisplay> display(new WindowDisplay());
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  display->window_ = SDL_CreateWindow("tusk", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
  // Returning here drops `display`, whose destructor frees whatever was made and quits the video
  // subsystem started above.
  if (display->window_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(display->window_, 320, 240);
  display->renderer_ = SDL_CreateRenderer(display->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // Retry with no flags when an accelerated, vsync renderer cannot be had.
  if (display->renderer_ == nullptr) display->renderer_ = SDL_CreateRenderer(display->window_, -1, 0);
  if (display->renderer_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  if (g_wake_event == static_cast<Uint32>(-1)) g_wake_event = SDL_RegisterEvents(1);
  // With SDL's own handlers off, these make Ctrl+C or a terminate signal end the loop with
  // Interrupted instead of killing the process.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  SDL_SetRenderDrawColor(display->renderer_, 0, 0, 0, 255);
  SDL_RenderClear(display->renderer_);
  SDL_RenderPresent(display->renderer_);
  return display;
}

// Textures go before their renderer, the renderer before its window; the null checks cover a
// display that Open gave up on.
WindowDisplay::~WindowDisplay() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (native_ != nullptr) SDL_DestroyTexture(native_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Show thread: copies the frame under the lock, replacing any frame not yet taken, so only the
// latest is drawn; the wake comes after the lock is released.
void WindowDisplay::Present(const DisplayFrame& frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = frame;
    has_pending_ = true;
  }
  WakeUp();
}

void WindowDisplay::WakeUp() {
  if (g_wake_event == static_cast<Uint32>(-1)) return;
  SDL_Event event{};
  event.type = g_wake_event;
  SDL_PushEvent(&event);
}

void WindowDisplay::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void WindowDisplay::SaveScreenshot() {
  if (!have_picture_) {
    std::fputs("tusk: no screenshot: nothing is shown yet\n", stderr);
    return;
  }
  // tusk-RETRACE.png, or tusk-RETRACE-2.png and on for more of the same picture; a
  // file that is there already is never replaced.
  const std::string stem = "tusk-" + std::to_string(shown_.retrace);
  std::string error;
  // For retrace 1234 the names run tusk-1234.png, tusk-1234-2.png and on up to tusk-1234-100.png.
  for (int copy = 1; copy <= 100; ++copy) {
    const std::string path = stem + (copy == 1 ? std::string() : "-" + std::to_string(copy)) + ".png";
    // Whatever stands at a name (a file, a directory, a link) keeps it.
    if (PathTaken(path)) continue;
    if (screenshots_.Write(shown_, path, false, error)) {
      std::fprintf(stderr, "tusk: saved %s\n", path.c_str());
      return;
    }
    // A failed write whose name is still free is a real error and ends the search; one whose name
    // got taken meanwhile moves on to the next name.
    if (!PathTaken(path)) break;
  }
  // `error` is still empty only when every name was skipped as taken.
  if (error.empty()) error = "every name from " + stem + ".png to " + stem + "-100.png is taken";
  std::fprintf(stderr, "tusk: no screenshot: %s\n", error.c_str());
}

void WindowDisplay::Draw() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture_ && out_w > 0 && out_h > 0) {
    // The whole picture is rebuilt on every draw, window-only redraws included.
    RenderScreenImage(shown_, image_);
    if (native_ == nullptr || native_w_ != image_.width || native_h_ != image_.height) {
      if (native_ != nullptr) SDL_DestroyTexture(native_);
      native_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, image_.width,
                                  image_.height);
      SDL_SetTextureScaleMode(native_, SDL_ScaleModeNearest);
      native_w_ = image_.width;
      native_h_ = image_.height;
    }
    SDL_UpdateTexture(native_, nullptr, image_.pixels.data(), image_.width * 4);
    const SDL_Rect target = FourByThree(out_w, out_h);
    // Sharp pixels at any size: nearest neighbour up to the next integer multiple of
    // the picture, then smoothly down to the 4:3 rectangle.
    const int sx = (target.w + native_w_ - 1) / native_w_;
    const int sy = (target.h + native_h_ - 1) / native_h_;
    // Ceiling division: a picture 640 wide in a 1440-wide rectangle gives sx = (1440 + 639) / 640
    // = 3, so 1920 wide, then shrunk linearly to 1440.
    const int want_w = native_w_ * sx;
    const int want_h = native_h_ * sy;
    if (scaled_ == nullptr || scaled_w_ != want_w || scaled_h_ != want_h) {
      if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, want_w, want_h);
      if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      scaled_w_ = want_w;
      scaled_h_ = want_h;
    }
    // Without a render target the picture is stretched straight to the rectangle with nearest
    // scaling; the target is reset to the window before the final copy.
    if (scaled_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
      SDL_RenderCopy(renderer_, native_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, scaled_, nullptr, &target);
    } else {
      SDL_RenderCopy(renderer_, native_, nullptr, &target);
    }
  }
  SDL_RenderPresent(renderer_);
}

WindowEnd WindowDisplay::Run(const std::atomic<bool>& finished) {
  try {
    return ShowFrames(finished);
  } catch (const std::bad_alloc&) {
    // The show's thread still runs and cannot be waited for: the program ends here.
    EndOutOfMemory("tusk");
  }
}

WindowEnd WindowDisplay::ShowFrames(const std::atomic<bool>& finished) {
  while (true) {
    // An interrupt wins over a finished show when both are set.
    if (g_interrupted.load()) return WindowEnd::Interrupted;
    if (finished.load()) return WindowEnd::ShowFinished;
    SDL_Event event;
    bool redraw = false;
    // The 20 ms timeout bounds how late the flags above are seen when nothing wakes the wait;
    // PollEvent then drains every queued event before drawing.
    if (SDL_WaitEventTimeout(&event, 20) != 0) {
      do {
        if (event.type == SDL_QUIT) return WindowEnd::Closed;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return WindowEnd::Closed;
        if (event.type == SDL_WINDOWEVENT) redraw = true;
        if (event.type == SDL_KEYDOWN) {
          const SDL_Keycode key = event.key.keysym.sym;
          if (key == SDLK_F11 || (key == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0)) ToggleFullscreen();
          if (key == SDLK_F12 && event.key.repeat == 0) SaveScreenshot();
        }
      } while (SDL_PollEvent(&event) != 0);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (has_pending_) {
        // Swapping keeps both buffers; the old picture becomes the next Present's target.
        std::swap(shown_, pending_);
        has_pending_ = false;
        have_picture_ = true;
        redraw = true;
      }
    }
    if (redraw) Draw();
  }
}

}  // namespace tusk::platform
