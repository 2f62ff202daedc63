// Test helper: finds a top-level window by its title and, asked to, closes it the way a
// window manager does (WM_DELETE_WINDOW), or prints its size, or tells whether the
// mouse pointer shows over it.
//   x11_window find TITLE     exit 0 when a window with that title exists
//   x11_window close TITLE    ask it to close
//   x11_window size TITLE     print WIDTHxHEIGHT+X+Y and the screen's WIDTHxHEIGHT
//   x11_window pointer TITLE  print "shown" or "hidden": whether the pointer's image
//                             has a pixel that shows
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

Window FindByTitle(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return window;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) found = FindByTitle(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_window find|close|size|pointer TITLE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 3;
  const Window window = FindByTitle(display, DefaultRootWindow(display), argv[2]);
  if (window == 0) return 1;
  if (std::strcmp(argv[1], "close") == 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
  }
  if (std::strcmp(argv[1], "size") == 0) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    std::printf("%dx%d+%d+%d %dx%d\n", attributes.width, attributes.height, x, y,
                DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
  }
  if (std::strcmp(argv[1], "pointer") == 0) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    bool shows = false;
    if (image != nullptr) {
      for (int i = 0; i < image->width * image->height && !shows; ++i) shows = (image->pixels[i] >> 24) != 0;
      XFree(image);
    }
    std::printf("%s\n", shows ? "shown" : "hidden");
  }
  XCloseDisplay(display);
  return 0;
}
