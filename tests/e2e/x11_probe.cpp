// The end-to-end tests' window probe: reads what a Vexlo window shows on the
// X screen (pixels of the root window, as a screenshot sees them) and sends
// the close request a window manager sends for the close button.
//
//   x11_probe geometry WINDOW
//     Prints "X Y WIDTH HEIGHT": the window's place on the root window.
//
//   x11_probe expect WINDOW TIMEOUT_MS CONDITION...
//     Reads the screen again and again until every condition holds (exit 0)
//     or TIMEOUT_MS has passed (exit 1, printing what was seen last, with a
//     map of the pixels around each failed condition). Coordinates are those
//     of the 640 x 480 picture, which the window shows scaled by a whole
//     factor and centred; a picture pixel has a colour only when all of its
//     factor x factor window pixels have that colour.
//       X,Y=RRGGBB                  the pixel has the colour
//       X,Y!=RRGGBB                 it has not (a mixed block has not)
//       X0,Y0,X1,Y1:RRGGBB:min=N    at least N pixels of the rectangle (both
//                                   corners included) have the colour
//       X0,Y0,X1,Y1:RRGGBB:max=N    at most N of them have it
//       scale=N                     the picture's scale factor is N
//     When VEXLO_E2E_SNAPSHOT names a file, a failure also writes the window
//     as seen last to it, as a binary PPM image.
//
//   x11_probe close WINDOW
//     Checks that the window takes part in the WM_DELETE_WINDOW protocol and
//     sends it the WM_PROTOCOLS client message with WM_DELETE_WINDOW.
//
//   x11_probe drop WINDOW TIMEOUT_MS PATH...
//     Drops the files on the window by XDND, as a file manager does
//     (xdnd_drop.h); exit 0 once the window has finished taking them.
//
// Exit status 2 means the probe itself could not work (no display, a bad
// argument, the window gone).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "xdnd_drop.h"
#include <vector>

namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int64_t kMixed = -1;    // a picture pixel whose window pixels differ
constexpr int64_t kOutside = -2;  // off the picture, or off the screen

int xErrors = 0;
int onXError(Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "x11_probe: %s\n", why.c_str());
  std::exit(2);
}

struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;  // on the root window
};

WindowPlace placeOf(Display* dpy, Window win) {
  XWindowAttributes attributes;
  xErrors = 0;
  if (XGetWindowAttributes(dpy, win, &attributes) == 0 || xErrors != 0) die("no such window");
  WindowPlace place;
  Window child;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &place.x, &place.y, &child);
  XSync(dpy, False);
  if (xErrors != 0) die("no such window");
  place.width = attributes.width;
  place.height = attributes.height;
  return place;
}

// Where the picture lies in a window of this size: the largest whole factor
// that fits (at least 1), centred.
struct Picture {
  int factor, left, top;
};

int floorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

Picture pictureIn(const WindowPlace& w) {
  Picture p;
  p.factor = std::max(1, std::min(w.width / kPictureWidth, w.height / kPictureHeight));
  p.left = floorHalf(w.width - kPictureWidth * p.factor);
  p.top = floorHalf(w.height - kPictureHeight * p.factor);
  return p;
}

// One reading of a rectangle of the root window, as 0xRRGGBB values.
struct Shot {
  int x0 = 0, y0 = 0, width = 0, height = 0;  // root coordinates
  std::vector<int64_t> pixels;                 // kOutside off the screen

  int64_t at(int x, int y) const {
    if (x < x0 || y < y0 || x >= x0 + width || y >= y0 + height) return kOutside;
    return pixels[static_cast<size_t>(y - y0) * static_cast<size_t>(width) + static_cast<size_t>(x - x0)];
  }
};

int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The mask's channel scaled to 0..255.
unsigned channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = shiftOf(mask);
  const unsigned long max = mask >> shift;
  return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

Shot grab(Display* dpy, int x0, int y0, int width, int height) {
  Shot shot;
  shot.x0 = x0;
  shot.y0 = y0;
  shot.width = width;
  shot.height = height;
  shot.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kOutside);
  Screen* screen = DefaultScreenOfDisplay(dpy);
  // Only the part on the screen can be read.
  const int cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
  const int cx1 = std::min(x0 + width, WidthOfScreen(screen)), cy1 = std::min(y0 + height, HeightOfScreen(screen));
  if (cx0 >= cx1 || cy0 >= cy1) return shot;
  xErrors = 0;
  XImage* image = XGetImage(dpy, RootWindowOfScreen(screen), cx0, cy0, static_cast<unsigned>(cx1 - cx0),
                            static_cast<unsigned>(cy1 - cy0), AllPlanes, ZPixmap);
  if (image == nullptr) die("could not read the screen");
  for (int y = cy0; y < cy1; ++y) {
    for (int x = cx0; x < cx1; ++x) {
      const unsigned long p = XGetPixel(image, x - cx0, y - cy0);
      const int64_t rgb = (channel(p, image->red_mask) << 16) | (channel(p, image->green_mask) << 8) |
                          channel(p, image->blue_mask);
      shot.pixels[static_cast<size_t>(y - y0) * static_cast<size_t>(width) + static_cast<size_t>(x - x0)] = rgb;
    }
  }
  XDestroyImage(image);
  return shot;
}

// The colour of a picture pixel in a shot of the window.
int64_t pictureColour(const Shot& shot, const WindowPlace& w, const Picture& p, int x, int y) {
  if (x < 0 || y < 0 || x >= kPictureWidth || y >= kPictureHeight) return kOutside;
  const int rx = w.x + p.left + x * p.factor, ry = w.y + p.top + y * p.factor;
  const int64_t first = shot.at(rx, ry);
  for (int dy = 0; dy < p.factor; ++dy) {
    for (int dx = 0; dx < p.factor; ++dx) {
      const int64_t c = shot.at(rx + dx, ry + dy);
      if (c == kOutside) return kOutside;
      if (c != first) return kMixed;
    }
  }
  return first;
}

std::string describe(int64_t c) {
  if (c == kMixed) return "mixed";
  if (c == kOutside) return "outside";
  char text[24];
  std::snprintf(text, sizeof text, "%06llx", static_cast<unsigned long long>(c));
  return text;
}

char mapChar(int64_t c) {
  switch (c) {
    case 0x000000: return '.';
    case 0xFFFFFF: return '#';
    case 0xC8C8C8: return 'g';
    case 0xFF0000: return 'r';
    case 0x00FF00: return 'G';
    case 0xFFFF00: return 'y';
    case kMixed: return 'm';
    case kOutside: return ' ';
    default: return '?';
  }
}

struct Condition {
  enum Kind { pixelIs, pixelIsNot, countAtLeast, countAtMost, scaleIs } kind;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int64_t colour = 0;
  int number = 0;
  std::string text;
};

Condition parse(const std::string& text) {
  Condition c;
  c.text = text;
  unsigned colour = 0;
  int used = 0;
  const char* s = text.c_str();
  if (std::sscanf(s, "scale=%d%n", &c.number, &used) == 1 && s[used] == '\0') {
    c.kind = Condition::scaleIs;
    return c;
  }
  if (std::sscanf(s, "%d,%d,%d,%d:%6x:min=%d%n", &c.x0, &c.y0, &c.x1, &c.y1, &colour, &c.number, &used) == 6 &&
      s[used] == '\0') {
    c.kind = Condition::countAtLeast;
  } else if (std::sscanf(s, "%d,%d,%d,%d:%6x:max=%d%n", &c.x0, &c.y0, &c.x1, &c.y1, &colour, &c.number, &used) == 6 &&
             s[used] == '\0') {
    c.kind = Condition::countAtMost;
  } else if (std::sscanf(s, "%d,%d!=%6x%n", &c.x0, &c.y0, &colour, &used) == 3 && s[used] == '\0') {
    c.kind = Condition::pixelIsNot;
  } else if (std::sscanf(s, "%d,%d=%6x%n", &c.x0, &c.y0, &colour, &used) == 3 && s[used] == '\0') {
    c.kind = Condition::pixelIs;
  } else {
    die("cannot read the condition '" + text + "'");
  }
  if (c.kind == Condition::pixelIs || c.kind == Condition::pixelIsNot) {
    c.x1 = c.x0;
    c.y1 = c.y0;
  }
  if (c.x0 > c.x1) std::swap(c.x0, c.x1);
  if (c.y0 > c.y1) std::swap(c.y0, c.y1);
  c.colour = colour;
  return c;
}

int countIn(const Shot& shot, const WindowPlace& w, const Picture& p, const Condition& c) {
  int count = 0;
  for (int y = c.y0; y <= c.y1; ++y) {
    for (int x = c.x0; x <= c.x1; ++x) count += pictureColour(shot, w, p, x, y) == c.colour ? 1 : 0;
  }
  return count;
}

// Whether the condition holds; `seen` tells what was found.
bool holds(const Shot& shot, const WindowPlace& w, const Picture& p, const Condition& c, std::string& seen) {
  switch (c.kind) {
    case Condition::scaleIs:
      seen = "scale " + std::to_string(p.factor) + " (window " + std::to_string(w.width) + "x" +
             std::to_string(w.height) + ")";
      return p.factor == c.number;
    case Condition::pixelIs:
    case Condition::pixelIsNot: {
      const int64_t colour = pictureColour(shot, w, p, c.x0, c.y0);
      seen = describe(colour);
      return (colour == c.colour) == (c.kind == Condition::pixelIs);
    }
    case Condition::countAtLeast:
    case Condition::countAtMost: {
      const int n = countIn(shot, w, p, c);
      seen = std::to_string(n) + " pixels of " + describe(c.colour);
      return c.kind == Condition::countAtLeast ? n >= c.number : n <= c.number;
    }
  }
  return false;
}

// A character map of the picture pixels in the rectangle (clipped to a
// readable size), one line per row.
void printMap(const Shot& shot, const WindowPlace& w, const Picture& p, int x0, int y0, int x1, int y1) {
  x1 = std::min(x1, x0 + 99);
  y1 = std::min(y1, y0 + 29);
  std::printf("    pixels x %d..%d, y %d..%d ('.' black, '#' white, 'g' grey c8c8c8, 'r' red, 'G' green, "
              "'y' yellow, 'm' mixed block, '?' other, ' ' off the picture):\n",
              x0, x1, y0, y1);
  for (int y = y0; y <= y1; ++y) {
    std::string line;
    for (int x = x0; x <= x1; ++x) line += mapChar(pictureColour(shot, w, p, x, y));
    std::printf("    %4d |%s|\n", y, line.c_str());
  }
}

void writeSnapshot(const Shot& shot, const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return;
  std::fprintf(out, "P6\n%d %d\n255\n", shot.width, shot.height);
  for (int64_t c : shot.pixels) {
    const int64_t v = c < 0 ? 0x808080 : c;
    const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v)};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
  std::printf("    window snapshot written to %s\n", path);
}

Window windowArgument(const char* text) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || id == 0) die(std::string("not a window id: ") + text);
  return static_cast<Window>(id);
}

int expect(Display* dpy, Window win, long timeoutMs, const std::vector<Condition>& conditions) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const WindowPlace w = placeOf(dpy, win);
    const Picture p = pictureIn(w);
    // Read only the window pixels the conditions look at.
    int x0 = kPictureWidth, y0 = kPictureHeight, x1 = -1, y1 = -1;
    for (const Condition& c : conditions) {
      if (c.kind == Condition::scaleIs) continue;
      x0 = std::min(x0, c.x0 - 5);
      y0 = std::min(y0, c.y0 - 5);
      x1 = std::max(x1, c.x1 + 5);
      y1 = std::max(y1, c.y1 + 5);
    }
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kPictureWidth - 1);
    y1 = std::min(y1, kPictureHeight - 1);
    // The last reading takes the whole window, for the report.
    const bool late = Clock::now() >= end;
    const char* snapshot = late ? std::getenv("VEXLO_E2E_SNAPSHOT") : nullptr;
    Shot shot;
    if (late) {
      shot = grab(dpy, w.x, w.y, w.width, w.height);
    } else if (x0 <= x1 && y0 <= y1) {
      shot = grab(dpy, w.x + p.left + x0 * p.factor, w.y + p.top + y0 * p.factor, (x1 - x0 + 1) * p.factor,
                  (y1 - y0 + 1) * p.factor);
    }
    bool all = true;
    for (const Condition& c : conditions) {
      std::string seen;
      if (!holds(shot, w, p, c, seen)) all = false;
    }
    if (all) return 0;
    if (late) {
      std::printf("  not seen within %ld ms (window at %d,%d size %dx%d, scale %d):\n", timeoutMs, w.x, w.y, w.width,
                  w.height, p.factor);
      int maps = 0, held = 0;  // two maps tell enough
      for (const Condition& c : conditions) {
        std::string seen;
        if (holds(shot, w, p, c, seen)) {
          ++held;
          continue;
        }
        std::printf("  FAILED %s: saw %s\n", c.text.c_str(), seen.c_str());
        if (c.kind == Condition::scaleIs || ++maps > 2) continue;
        if (c.kind == Condition::pixelIs || c.kind == Condition::pixelIsNot) {
          printMap(shot, w, p, c.x0 - 8, c.y0 - 4, c.x0 + 8, c.y0 + 4);
        } else if (c.kind == Condition::countAtMost) {
          // Where the pixels that should not be there are.
          int bx0 = c.x1, by0 = c.y1, bx1 = c.x0, by1 = c.y0;
          for (int y = c.y0; y <= c.y1; ++y) {
            for (int x = c.x0; x <= c.x1; ++x) {
              if (pictureColour(shot, w, p, x, y) != c.colour) continue;
              bx0 = std::min(bx0, x);
              by0 = std::min(by0, y);
              bx1 = std::max(bx1, x);
              by1 = std::max(by1, y);
            }
          }
          printMap(shot, w, p, bx0 - 2, by0 - 2, bx1 + 2, by1 + 2);
        } else {
          printMap(shot, w, p, c.x0, c.y0, c.x1, c.y1);
        }
      }
      if (held > 0) std::printf("  (%d other conditions held)\n", held);
      if (snapshot != nullptr && *snapshot != '\0') writeSnapshot(shot, snapshot);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int sendClose(Display* dpy, Window win) {
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  Atom* listed = nullptr;
  int count = 0;
  xErrors = 0;
  bool takesPart = false;
  if (XGetWMProtocols(dpy, win, &listed, &count) != 0) {
    for (int i = 0; i < count; ++i) takesPart = takesPart || listed[i] == deleteWindow;
    XFree(listed);
  }
  if (!takesPart) {
    std::printf("  the window does not list WM_DELETE_WINDOW in WM_PROTOCOLS\n");
    return 1;
  }
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = win;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, win, False, NoEventMask, &event);
  XSync(dpy, False);
  if (xErrors != 0) die("could not send the close request");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) die("usage: x11_probe geometry|expect|close|drop WINDOW ...");
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) die("cannot open the display");
  XSetErrorHandler(onXError);
  const std::string command = argv[1];
  const Window win = windowArgument(argv[2]);
  int status = 2;
  if (command == "geometry" && argc == 3) {
    const WindowPlace w = placeOf(dpy, win);
    std::printf("%d %d %d %d\n", w.x, w.y, w.width, w.height);
    status = 0;
  } else if (command == "expect" && argc >= 5) {
    char* end = nullptr;
    const long timeoutMs = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || timeoutMs < 0) die(std::string("not a time in ms: ") + argv[3]);
    std::vector<Condition> conditions;
    for (int i = 4; i < argc; ++i) conditions.push_back(parse(argv[i]));
    status = expect(dpy, win, timeoutMs, conditions);
  } else if (command == "close" && argc == 3) {
    status = sendClose(dpy, win);
  } else if (command == "drop" && argc >= 5) {
    char* end = nullptr;
    const long timeoutMs = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || timeoutMs < 0) die(std::string("not a time in ms: ") + argv[3]);
    status = e2e::dropFiles(dpy, win, std::vector<std::string>(argv + 4, argv + argc), timeoutMs);
  } else {
    die("usage: x11_probe geometry|expect|close|drop WINDOW ...");
  }
  std::fflush(stdout);
  XCloseDisplay(dpy);
  return status;
}
