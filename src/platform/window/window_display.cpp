#include "platform/window/window_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/os/interrupts.h"
#include "platform/os/out_of_memory.h"
#include "platform/os/output_file.h"
#include "platform/window/window_keys.h"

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
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  texture_ = nullptr;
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
    // Whatever stands at a name (a file, a directory, a link) keeps it.
    if (PathTaken(path)) continue;
    if (screenshots_.Write(*shown_, path, false, error)) {
      notes_.Note("saved " + path);
      return;
    }
    if (!PathTaken(path)) break;
  }
  if (error.empty()) error = "every name from " + stem + ".png to " + stem + "-100.png is taken";
  notes_.Note("no screenshot: " + error);
}

void WindowDisplay::Draw() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture_ && out_w > 0 && out_h > 0) {
    const SDL_Rect target = FourByThree(out_w, out_h);
    const bool resized = texture_ == nullptr || texture_w_ != target.w || texture_h_ != target.h;
    if (resized) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, target.w, target.h);
      texture_w_ = target.w;
      texture_h_ = target.h;
    }
    if ((picture_changed_ || resized) && texture_ != nullptr) {
      // Sharp pixels at any size in one pass: each window pixel is the area-weighted
      // mean of the picture's pixels under it, as nearest neighbour up to a whole
      // multiple and then a smooth reduction would give.
      RenderScreenImage(*shown_, image_);
      scaled_.width = target.w;
      scaled_.height = target.h;
      scaled_.pixels.resize(static_cast<size_t>(target.w) * target.h);
      scaler_.Plan(image_.width, image_.height, target.w, target.h);
      scaler_.Scale(image_.pixels.data(), static_cast<size_t>(image_.width), scaled_.pixels.data(),
                    static_cast<size_t>(target.w));
      SDL_UpdateTexture(texture_, nullptr, scaled_.pixels.data(), target.w * 4);
    }
    picture_changed_ = false;
    if (texture_ != nullptr) SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  }
  SDL_RenderPresent(renderer_);
}

LiveEnd WindowDisplay::Run(const std::atomic<bool>& finished) {
  try {
    return ShowFrames(finished);
  } catch (const std::bad_alloc&) {
    // The show's thread still runs and cannot be waited for: the program ends here.
    EndOutOfMemory("tusk");
  }
}

LiveEnd WindowDisplay::ShowFrames(const std::atomic<bool>& finished) {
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
          const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
          switch (KeyAction(event.key.keysym.sym, event.key.keysym.mod, event.key.repeat != 0, full)) {
            case WindowAction::ToggleFullscreen:
            case WindowAction::LeaveFullscreen: ToggleFullscreen(); break;
            case WindowAction::SaveScreenshot: SaveScreenshot(); break;
            case WindowAction::Close: return LiveEnd::Closed;
            case WindowAction::Interrupt: return LiveEnd::Interrupted;
            case WindowAction::None: break;
          }
        }
      } while (SDL_PollEvent(&event) != 0);
    }
    if (mailbox_.Take(incoming_)) {
      // A picture that looks as the one shown needs no drawing.
      if (!have_picture_ || !SamePicture(*incoming_, *shown_)) {
        std::swap(shown_, incoming_);
        have_picture_ = true;
        picture_changed_ = true;
        redraw = true;
      } else {
        shown_->retrace = incoming_->retrace;  // F12 names the latest retrace shown
      }
    }
    if (redraw) Draw();
  }
}

}  // namespace tusk::platform
