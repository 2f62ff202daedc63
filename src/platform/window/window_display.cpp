#include "platform/window/window_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/os/fd_sink.h"
#include "platform/os/interrupts.h"
#include "platform/os/out_of_memory.h"
#include "platform/os/output_file.h"
#include "platform/window/window_keys.h"

// Xlib (through SDL_syswm.h) names "no atom" None, as the window's own actions name
// doing nothing.
#undef None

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

// Standard error caught while SDL looks for a window system: the libraries it tries
// write complaints of their own there (Wayland's without XDG_RUNTIME_DIR, say), which
// say nothing to the user when no window can be had; the program says why itself.
class CaughtStandardError {
 public:
  CaughtStandardError() {
    catch_fd_ = ::memfd_create("tusk-standard-error", MFD_CLOEXEC);
    saved_fd_ = catch_fd_ < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_fd_ < 0) return;
    std::fflush(stderr);
    ::dup2(catch_fd_, STDERR_FILENO);
  }
  ~CaughtStandardError() { Release(); }
  CaughtStandardError(const CaughtStandardError&) = delete;
  CaughtStandardError& operator=(const CaughtStandardError&) = delete;

  // Standard error as it was; what was caught.
  std::string Release() {
    std::string caught;
    if (saved_fd_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_fd_, STDERR_FILENO);
      ::close(saved_fd_);
      saved_fd_ = -1;
      char buffer[512];
      ssize_t n = 0;
      for (off_t at = 0; (n = ::pread(catch_fd_, buffer, sizeof buffer, at)) > 0; at += n) {
        caught.append(buffer, static_cast<size_t>(n));
      }
    }
    if (catch_fd_ >= 0) ::close(catch_fd_);
    catch_fd_ = -1;
    return caught;
  }

 private:
  int catch_fd_ = -1;
  int saved_fd_ = -1;
};

// Whether a window manager stands between the window and an X server: one that
// follows the desktop's conventions says so on the root window. Away from X11 the
// window system itself places windows, and is taken to.
bool WindowManaged(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  ::Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                     &count, &after, &data);
  if (data != nullptr) XFree(data);
  return got == Success && type == XA_WINDOW && count == 1;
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
  CaughtStandardError caught;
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
  // A window opens: what the libraries said on the way is theirs to say.
  if (const std::string said = caught.Release(); !said.empty()) WriteAll(STDERR_FILENO, said);
  std::unique_ptr<WindowDisplay> display(new WindowDisplay(notes));
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  display->window_ = SDL_CreateWindow("tusk", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
  if (display->window_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  // Full screen once the window is there, as F11 would make it.
  if (fullscreen) display->ToggleFullscreen();
  SDL_ShowCursor(SDL_DISABLE);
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

bool WindowDisplay::Fullscreen() const {
  return covering_screen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void WindowDisplay::ToggleFullscreen() {
  if (covering_screen_) {
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
    covering_screen_ = false;
    return;
  }
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_Rect screen{};
  if (!full && !WindowManaged(window_) && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) == 0) {
    // Nobody would act on the request: the window covers the screen itself (with no
    // window manager there is no frame around it either).
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    covering_screen_ = true;
    return;
  }
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void WindowDisplay::UpdatePointer() {
  const bool shown = pointer_.Shown(SDL_GetTicks());
  if (shown == pointer_shown_) return;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  pointer_shown_ = shown;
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
        if (event.type == SDL_MOUSEMOTION) pointer_.Moved(SDL_GetTicks());
        if (event.type == SDL_KEYDOWN) {
          switch (KeyAction(event.key.keysym.sym, event.key.keysym.mod, event.key.repeat != 0, Fullscreen())) {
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
    UpdatePointer();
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
