#include "platform/window_display.h"

#include <SDL.h>

#include "platform/interrupts.h"
#include "platform/output_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tusk::platform {

namespace {

Uint32 g_wake_event = static_cast<Uint32>(-1);

// The largest 4:3 rectangle that fits the output, centred.
SDL_Rect FourByThree(int out_w, int out_h) {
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

std::unique_ptr<WindowDisplay> WindowDisplay::Open(bool fullscreen, const machine::Diagnostics& notes,
                                                   std::string& error) {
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
  std::unique_ptr<WindowDisplay> display(new WindowDisplay(notes));
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  display->window_ = SDL_CreateWindow("tusk", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
  if (display->window_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(display->window_, 320, 240);
  display->renderer_ = SDL_CreateRenderer(display->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (display->renderer_ == nullptr) display->renderer_ = SDL_CreateRenderer(display->window_, -1, 0);
  if (display->renderer_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  if (g_wake_event == static_cast<Uint32>(-1)) g_wake_event = SDL_RegisterEvents(1);
  CatchInterrupts();
  SDL_SetRenderDrawColor(display->renderer_, 0, 0, 0, 255);
  SDL_RenderClear(display->renderer_);
  SDL_RenderPresent(display->renderer_);
  return display;
}

WindowDisplay::~WindowDisplay() { Close(); }

void WindowDisplay::Close() {
  if (window_ == nullptr) return;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (native_ != nullptr) SDL_DestroyTexture(native_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  scaled_ = native_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
    notes_.Note("no screenshot: nothing is shown yet");
    return;
  }
  // tusk-RETRACE.png, or tusk-RETRACE-2.png and on for more of the same picture; a
  // file that is there already is never replaced.
  const std::string stem = "tusk-" + std::to_string(shown_->retrace);
  std::string error;
  for (int copy = 1; copy <= 100; ++copy) {
    const std::string path = stem + (copy == 1 ? std::string() : "-" + std::to_string(copy)) + ".png";
    if (screenshots_.Write(*shown_, path, false, error)) {
      notes_.Note("saved " + path);
      return;
    }
    if (error != ExistsMessage(path)) break;
  }
  notes_.Note("no screenshot: " + error);
}

void WindowDisplay::Draw() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture_ && out_w > 0 && out_h > 0) {
    RenderScreenImage(*shown_, image_);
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
    const int want_w = native_w_ * sx;
    const int want_h = native_h_ * sy;
    if (scaled_ == nullptr || scaled_w_ != want_w || scaled_h_ != want_h) {
      if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, want_w, want_h);
      if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      scaled_w_ = want_w;
      scaled_h_ = want_h;
    }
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

LiveEnd WindowDisplay::Run(const std::atomic<bool>& finished) {
  while (true) {
    if (Interrupted()) return LiveEnd::Interrupted;
    if (finished.load()) return LiveEnd::ShowFinished;
    SDL_Event event;
    bool redraw = false;
    if (SDL_WaitEventTimeout(&event, 20) != 0) {
      do {
        if (event.type == SDL_QUIT) return LiveEnd::Closed;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return LiveEnd::Closed;
        if (event.type == SDL_WINDOWEVENT) redraw = true;
        if (event.type == SDL_KEYDOWN) {
          const SDL_Keycode key = event.key.keysym.sym;
          if (key == SDLK_F11 || (key == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0)) ToggleFullscreen();
          if (key == SDLK_F12 && event.key.repeat == 0) SaveScreenshot();
        }
      } while (SDL_PollEvent(&event) != 0);
    }
    if (mailbox_.Take(shown_)) {
      have_picture_ = true;
      redraw = true;
    }
    if (redraw) Draw();
  }
}

}  // namespace tusk::platform
