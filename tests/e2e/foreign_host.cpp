// A small screen-saver host of our own for the end-to-end tests: one X
// window of a given size and place, handed to a saver as XScreenSaver hands
// its own. The host owns the window and its input, and reports on standard
// output, one line each:
//   window 0x2a00001 mask 0x2804d    once the window is ready: its id, and
//                                    the events that the host selects on it
//   damage 1234.567890               the window's pixels changed (a frame),
//                                    at that CLOCK_MONOTONIC time in seconds
//   configure 320x240+10+20          the window was moved or resized
//   map, unmap                       the window was mapped or unmapped
//   key, button, motion              input reached the host
//
//   foreign_host WIDTHxHEIGHT+X+Y [--unmapped] [--input-only]
//
// --unmapped leaves the window unmapped until the host gets SIGUSR1;
// --input-only makes a window without pixels. It runs until it is killed or
// its display goes away.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Written by the SIGUSR1 handler: the end of a pipe that wakes the loop.
int wakeWrite = -1;

// Asks the loop to map the window.
void OnMapRequest(int /*signal*/) {
  const char byte = 1;
  ssize_t written = write(wakeWrite, &byte, 1);
  static_cast<void>(written);
}

// The monotonic clock in seconds, as the tests read it too.
double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One line of the report, written at once.
void Report(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Waits for the event of that type on the window.
void WaitFor(Display* display, Window window, int type) {
  XEvent event;
  do {
    XWindowEvent(display, window, StructureNotifyMask, &event);
  } while (event.type != type);
}

}  // namespace

// Makes the window, reports it, then reports what happens to it.
int main(int argc, char** argv) {
  unsigned width = 0;
  unsigned height = 0;
  int x = 0;
  int y = 0;
  char rest = 0;
  if (argc < 2 || std::sscanf(argv[1], "%ux%u+%d+%d%c", &width, &height, &x, &y, &rest) != 4 || width == 0 ||
      height == 0) {
    std::fprintf(stderr, "usage: %s WIDTHxHEIGHT+X+Y [--unmapped] [--input-only]\n", argv[0]);
    return 2;
  }
  bool mapped = true;
  bool inputOnly = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--unmapped") == 0) {
      mapped = false;
    } else if (std::strcmp(argv[i], "--input-only") == 0) {
      inputOnly = true;
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
      return 2;
    }
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  int wake[2];
  if (pipe(wake) != 0) return 1;
  wakeWrite = wake[1];
  signal(SIGUSR1, OnMapRequest);

  // A host that handles input itself, as XScreenSaver does.
  const long mask = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | PointerMotionMask;
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.event_mask = mask;
  unsigned long valueMask = CWEventMask;
  Window window = 0;
  if (inputOnly) {
    window = XCreateWindow(display, root, x, y, width, height, 0, 0, InputOnly, CopyFromParent, valueMask,
                           &attributes);
  } else {
    // A background that no frame of the saver has, so that what it covers shows.
    attributes.background_pixel = 0x336699;
    valueMask |= CWBackPixel;
    window = XCreateWindow(display, root, x, y, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                           valueMask, &attributes);
  }
  XStoreName(display, window, "foreign host");
  if (mapped) {
    XMapWindow(display, window);
    WaitFor(display, window, MapNotify);
  }

  int damageEvent = 0;
  int damageError = 0;
  Damage damage = 0;
  if (!inputOnly && XDamageQueryExtension(display, &damageEvent, &damageError)) {
    damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    // A new damage object starts with the whole window: that is no frame.
    XSync(display, False);
    XEvent initial;
    while (XCheckTypedEvent(display, damageEvent + XDamageNotify, &initial)) {
    }
    XDamageSubtract(display, damage, None, None);
  }
  XSync(display, False);
  char line[128];
  std::snprintf(line, sizeof line, "window 0x%lx mask 0x%lx", window, static_cast<unsigned long>(mask));
  Report(line);

  pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (damage != 0 && event.type == damageEvent + XDamageNotify) {
        XDamageSubtract(display, damage, None, None);
        std::snprintf(line, sizeof line, "damage %.6f", Now());
        Report(line);
        continue;
      }
      switch (event.type) {
        case ConfigureNotify:
          std::snprintf(line, sizeof line, "configure %dx%d+%d+%d", event.xconfigure.width,
                        event.xconfigure.height, event.xconfigure.x, event.xconfigure.y);
          Report(line);
          break;
        case MapNotify:
          Report("map");
          break;
        case UnmapNotify:
          Report("unmap");
          break;
        case KeyPress:
          Report("key");
          break;
        case ButtonPress:
          Report("button");
          break;
        case MotionNotify:
          Report("motion");
          break;
        default:
          break;
      }
    }
    XFlush(display);
    if (poll(waits, 2, -1) < 0) continue;  // a signal: look again
    if (waits[1].revents & POLLIN) {
      char byte = 0;
      if (read(wake[0], &byte, 1) == 1) XMapWindow(display, window);
    }
    if (waits[0].revents & (POLLHUP | POLLERR)) return 1;
  }
}
