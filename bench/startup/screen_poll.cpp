// Watches the X screen for the start-up benchmark, in one process so that no
// program start sits between two looks: waits for a viewable top-level
// window whose title starts with a text, then for enough pixels of one colour
// in a rectangle, and prints the epoch milliseconds of each as
// "shown MS" and "drawn MS". Looks about every millisecond. Prints "ready"
// once it is connected to the display, so that nothing it waits for can
// happen before it looks.
//
//   screen_poll [--window TITLE_PREFIX] R,G,B MIN_PIXELS X Y W H TIMEOUT_MS
//
// Exits 1 when the time-out passes first (after printing what it saw), 2 on
// bad arguments or without a display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window may go while it is looked at

// True when a viewable window under `root` (top levels and their children,
// which is where GTK's frames put them) has a title starting with `prefix`.
bool titled_window_shown(Display* display, Window root, const std::string& prefix, int depth = 0) {
  Window parent = 0, back = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &back, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      found = std::strncmp(name, prefix.c_str(), prefix.size()) == 0;
      XFree(name);
    }
    if (!found && depth < 2) found = titled_window_shown(display, children[i], prefix, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

long count_colour(Display* display, Window root, int x, int y, int w, int h, unsigned long rgb) {
  XImage* image = XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap);
  if (!image) return 0;
  long n = 0;
  for (int row = 0; row < h; ++row)
    for (int column = 0; column < w; ++column)
      if ((XGetPixel(image, column, row) & 0xffffff) == rgb) ++n;
  XDestroyImage(image);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--window") == 0) {
    prefix = argv[2];
    first = 3;
  }
  unsigned r = 0, g = 0, b = 0;
  if (argc - first != 7 || std::sscanf(argv[first], "%u,%u,%u", &r, &g, &b) != 3) {
    std::fprintf(
        stderr, "usage: screen_poll [--window TITLE_PREFIX] R,G,B MIN_PIXELS X Y W H TIMEOUT_MS\n");
    return 2;
  }
  const long min = std::atol(argv[first + 1]);
  const int x = std::atoi(argv[first + 2]), y = std::atoi(argv[first + 3]);
  const int w = std::atoi(argv[first + 4]), h = std::atoi(argv[first + 5]);
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::atol(argv[first + 6]));
  // A display busy with the end of the previous window may refuse a moment.
  Display* display = XOpenDisplay(nullptr);
  while (!display && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    display = XOpenDisplay(nullptr);
  }
  if (!display) {
    std::fprintf(stderr, "screen_poll: cannot open the display %s\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  const Window root = DefaultRootWindow(display);
  const unsigned long rgb = (r << 16) | (g << 8) | b;
  // The root window's pixels are read as 24-bit RGB: the benchmark's screens are.
  if (DefaultDepth(display, DefaultScreen(display)) != 24) {
    std::fprintf(stderr, "screen_poll: the screen is not 24 bits deep\n");
    return 2;
  }

  // Connected: the caller may start the window now.
  std::printf("ready\n");
  std::fflush(stdout);

  auto poll = [&](auto seen) {
    while (Clock::now() < deadline) {
      if (seen()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  if (!prefix.empty()) {
    if (!poll([&] { return titled_window_shown(display, root, prefix); })) {
      std::fprintf(stderr, "screen_poll: no window titled %s... was shown\n", prefix.c_str());
      return 1;
    }
    std::printf("shown %lld\n", epoch_ms());
    std::fflush(stdout);
  }
  long last = 0;
  if (!poll([&] { return (last = count_colour(display, root, x, y, w, h, rgb)) >= min; })) {
    std::fprintf(stderr, "screen_poll: %ld of %ld pixels of %u,%u,%u drawn\n", last, min, r, g, b);
    return 1;
  }
  std::printf("drawn %lld\n", epoch_ms());
  return 0;
}
