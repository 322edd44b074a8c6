// Tests of the window device. The device tests run on SDL's dummy video
// driver, so they need no display: it has a 1024 x 768 desktop, no real
// mouse or keyboard, and its software renderer keeps the presented frame in
// the window surface, where it can be read back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/scancodes.h"
#include "frame_pacer.h"
#include "raster/console.h"
#include "raster/image.h"
#include "sdl_keys.h"
#include "window_geometry.h"
#include "window_internal.h"

namespace {

using device::geometry::Placement;

// ---------------------------------------------------------------- geometry

TEST(WindowGeometry, StartFactorIsTwoWhenItFitsElseOne) {
  struct Case {
    int width, height, factor;
  };
  const Case cases[] = {
      {1600, 1200, 2}, {1280, 960, 2}, {1279, 960, 1}, {1280, 959, 1}, {1024, 768, 1},
      {3840, 2160, 2},  // never more than 2 at the start
      {600, 400, 1},    // even a desktop too small for the picture gets 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device::geometry::startFactor(c.width, c.height), c.factor) << c.width << " x " << c.height;
  }
}

TEST(WindowGeometry, PicturePlacementIsLargestWholeFactorCentred) {
  struct Case {
    int width, height;
    Placement expected;
  };
  const Case cases[] = {
      {640, 480, {1, 0, 0}},     {1280, 960, {2, 0, 0}},   {1279, 960, {1, 319, 240}},
      {1400, 1000, {2, 60, 20}}, {1920, 1440, {3, 0, 0}},  {1920, 1080, {2, 320, 60}},
      {700, 1000, {1, 30, 260}}, {600, 400, {1, -20, -40}}, {639, 479, {1, -1, -1}},
  };
  for (const Case& c : cases) {
    const Placement p = device::geometry::placePicture(c.width, c.height);
    EXPECT_EQ(p.factor, c.expected.factor) << c.width << " x " << c.height;
    EXPECT_EQ(p.left, c.expected.left) << c.width << " x " << c.height;
    EXPECT_EQ(p.top, c.expected.top) << c.width << " x " << c.height;
  }
}

TEST(WindowGeometry, WindowPixelsMapToScreenPixelsOrMargin) {
  struct Case {
    Placement place;
    int windowX, windowY;
    bool onPicture;
    int x, y;
  };
  const Placement two{2, 60, 20};
  const Case cases[] = {
      {two, 60, 20, true, 0, 0},        {two, 61, 21, true, 0, 0},       {two, 62, 23, true, 1, 1},
      {two, 59, 20, false, 0, 0},       {two, 60, 19, false, 0, 0},      {two, 1339, 979, true, 639, 479},
      {two, 1340, 979, false, 0, 0},    {two, 1339, 980, false, 0, 0},   {two, 0, 0, false, 0, 0},
      {{3, 5, 0}, 5 + 30 + 2, 3 * 479 + 2, true, 10, 479},
      {{1, -20, -40}, 0, 0, true, 20, 40},  // window smaller than the picture
  };
  for (const Case& c : cases) {
    const auto point = device::geometry::windowToScreen(c.place, c.windowX, c.windowY);
    EXPECT_EQ(point.onPicture, c.onPicture) << c.windowX << ", " << c.windowY;
    if (point.onPicture && c.onPicture) {
      EXPECT_EQ(point.x, c.x) << c.windowX << ", " << c.windowY;
      EXPECT_EQ(point.y, c.y) << c.windowX << ", " << c.windowY;
    }
  }
}

TEST(WindowGeometry, ScreenPixelsMapToTheCentreOfTheirWindowBlock) {
  const Placement places[] = {{1, 0, 0}, {2, 60, 20}, {3, 7, 11}, {1, -20, -40}};
  const int points[][2] = {{0, 0}, {639, 479}, {320, 240}, {1, 478}};
  for (const Placement& place : places) {
    for (const auto& point : points) {
      const auto window = device::geometry::screenToWindow(place, point[0], point[1]);
      EXPECT_EQ(window.x, place.left + point[0] * place.factor + place.factor / 2);
      EXPECT_EQ(window.y, place.top + point[1] * place.factor + place.factor / 2);
      const auto back = device::geometry::windowToScreen(place, window.x, window.y);
      EXPECT_TRUE(back.onPicture);
      EXPECT_EQ(back.x, point[0]);
      EXPECT_EQ(back.y, point[1]);
    }
  }
  // Off-screen coordinates are clamped onto the picture's edge.
  const auto clamped = device::geometry::screenToWindow({2, 60, 20}, -5, 500);
  EXPECT_EQ(clamped.x, 61);
  EXPECT_EQ(clamped.y, 20 + 479 * 2 + 1);
}

// ------------------------------------------------------------------ pacing

TEST(FramePacing, RefreshPeriodFromRateWithSixtyHertzForUnknown) {
  const int64_t sixty = 16667;
  const struct {
    int rate;
    int64_t period;
  } cases[] = {{60, sixty}, {75, 13333}, {144, 6944}, {59, 16949}, {0, sixty}, {-1, sixty}, {1, sixty}, {100000, sixty}};
  for (const auto& c : cases) EXPECT_EQ(device::pacing::refreshPeriodMicros(c.rate), c.period) << c.rate;
}

constexpr int64_t kPeriod = 16667;

TEST(FramePacing, FirstRetraceIsOnePeriodAfterTheLastFrameShown) {
  device::pacing::FramePacer pacer;
  EXPECT_EQ(pacer.nextRetrace(1000, kPeriod), 1000);  // nothing shown yet: no wait
  pacer.reset();
  pacer.shown(1000);
  EXPECT_EQ(pacer.nextRetrace(5000, kPeriod), 1000 + kPeriod);
}

TEST(FramePacing, TicksStayOnTheirGridWhateverTheWakeUpDelay) {
  device::pacing::FramePacer pacer;
  pacer.shown(0);
  int64_t tick = pacer.nextRetrace(0, kPeriod);
  ASSERT_EQ(tick, kPeriod);
  // Every frame wakes up a little late, presents and asks again; a clock that
  // measured from each wake-up would drift by the delays.
  const int64_t delays[] = {50, 900, 3000, 120, 15000, 0, 400};
  for (int frame = 0; frame < 100; ++frame) {
    const int64_t now = tick + delays[frame % 7];
    pacer.shown(now);
    tick = pacer.nextRetrace(now + 10, kPeriod);
    EXPECT_EQ(tick, (frame + 2) * kPeriod);
  }
}

TEST(FramePacing, LateFrameCatchesUpThenLostGridRestarts) {
  device::pacing::FramePacer pacer;
  const int64_t start = pacer.nextRetrace(0, kPeriod);
  // Less than a period late: the due tick has passed, return at once, keep
  // the grid.
  EXPECT_EQ(pacer.nextRetrace(start + kPeriod + 5000, kPeriod), start + kPeriod);
  EXPECT_EQ(pacer.nextRetrace(start + kPeriod + 6000, kPeriod), start + 2 * kPeriod);
  // More than a period late: the grid restarts now ...
  pacer.shown(start + 2 * kPeriod + 10);
  const int64_t late = start + 5 * kPeriod;
  EXPECT_EQ(pacer.nextRetrace(late, kPeriod), late);
  // ... or one period after a frame shown since (a line read's echo).
  pacer.shown(late + 40 * kPeriod);
  EXPECT_EQ(pacer.nextRetrace(late + 40 * kPeriod + 100, kPeriod), late + 41 * kPeriod);
}

// -------------------------------------------------------------------- keys

TEST(SdlKeys, EveryEditorKeyHasItsSdlKeysAndNoOtherCodeHasAny) {
  namespace scan = device::scan;
  struct Case {
    int code;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {scan::kEscape, "Escape", ""}, {scan::k1, "1", ""}, {scan::k2, "2", ""}, {scan::k3, "3", ""},
      {scan::k4, "4", ""}, {scan::k5, "5", ""}, {scan::k6, "6", ""}, {scan::k7, "7", ""},
      {scan::k8, "8", ""}, {scan::k9, "9", ""}, {scan::k0, "0", ""}, {scan::kBackspace, "Backspace", ""},
      {scan::kTab, "Tab", ""}, {scan::kQ, "Q", ""}, {scan::kW, "W", ""}, {scan::kE, "E", ""},
      {scan::kR, "R", ""}, {scan::kT, "T", ""}, {scan::kY, "Y", ""}, {scan::kU, "U", ""},
      {scan::kI, "I", ""}, {scan::kO, "O", ""}, {scan::kP, "P", ""}, {scan::kEnter, "Return", "Keypad Enter"},
      {scan::kA, "A", ""}, {scan::kS, "S", ""}, {scan::kD, "D", ""}, {scan::kF, "F", ""},
      {scan::kG, "G", ""}, {scan::kH, "H", ""}, {scan::kJ, "J", ""}, {scan::kK, "K", ""},
      {scan::kL, "L", ""}, {scan::kZ, "Z", ""}, {scan::kX, "X", ""}, {scan::kC, "C", ""},
      {scan::kV, "V", ""}, {scan::kB, "B", ""}, {scan::kN, "N", ""}, {scan::kM, "M", ""},
      {scan::kAlt, "Left Alt", "Right Alt"}, {scan::kSpace, "Space", ""}, {scan::kF1, "F1", ""},
      {scan::kF2, "F2", ""}, {scan::kF3, "F3", ""}, {scan::kF4, "F4", ""}, {scan::kF5, "F5", ""},
      {scan::kF6, "F6", ""}, {scan::kF7, "F7", ""}, {scan::kF8, "F8", ""}, {scan::kF9, "F9", ""},
      {scan::kUp, "Up", ""}, {scan::kPageUp, "PageUp", ""}, {scan::kKeypadMinus, "Keypad -", ""},
      {scan::kLeft, "Left", ""}, {scan::kRight, "Right", ""}, {scan::kKeypadPlus, "Keypad +", ""},
      {scan::kDown, "Down", ""}, {scan::kPageDown, "PageDown", ""},
  };
  std::vector<bool> listed(scan::kCount, false);
  for (const Case& c : cases) {
    listed[c.code] = true;
    const auto keys = device::keys::sdlKeysFor(c.code);
    EXPECT_STREQ(SDL_GetScancodeName(keys.first), c.first) << "set 1 code " << c.code;
    EXPECT_STREQ(SDL_GetScancodeName(keys.second), c.second) << "set 1 code " << c.code;
  }
  for (int code = -1; code <= scan::kCount + 1; ++code) {
    if (code >= 0 && code < scan::kCount && listed[code]) continue;  // checked above
    const auto keys = device::keys::sdlKeysFor(code);
    EXPECT_EQ(keys.first, SDL_SCANCODE_UNKNOWN) << "set 1 code " << code;
    EXPECT_EQ(keys.second, SDL_SCANCODE_UNKNOWN) << "set 1 code " << code;
  }
  EXPECT_EQ(device::keys::sdlKeysFor(1000).first, SDL_SCANCODE_UNKNOWN);
}

// ------------------------------------------------------------- line steps

SDL_Event textEvent(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
  return event;
}

SDL_Event keyDownEvent(SDL_Scancode code) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = code;
  return event;
}

TEST(LineInput, EventsEditTheLine) {
  using device::window::LineStep;
  raster::consoleLocate(10, 1);
  raster::LineEditor line;
  struct Step {
    SDL_Event event;
    LineStep step;
    const char* text;
  };
  const Step steps[] = {
      {keyDownEvent(SDL_SCANCODE_BACKSPACE), LineStep::kNone, ""},  // nothing to remove
      {textEvent("ab"), LineStep::kChanged, "ab"},
      {textEvent("\xC3\xA9"), LineStep::kNone, "ab"},  // e acute: not ASCII
      {textEvent("c\xE2\x82\xAC" "d"), LineStep::kChanged, "abcd"},  // euro sign between ASCII
      {textEvent("\t\x7F"), LineStep::kNone, "abcd"},  // control characters
      {keyDownEvent(SDL_SCANCODE_BACKSPACE), LineStep::kChanged, "abc"},
      {keyDownEvent(SDL_SCANCODE_A), LineStep::kNone, "abc"},  // its letter comes as text
      {textEvent(" ~"), LineStep::kChanged, "abc ~"},
      {keyDownEvent(SDL_SCANCODE_RETURN), LineStep::kFinished, "abc ~"},
      {keyDownEvent(SDL_SCANCODE_KP_ENTER), LineStep::kFinished, "abc ~"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(device::window::applyLineEvent(line, s.event), s.step) << s.text;
    EXPECT_EQ(line.text(), s.text);
  }
}

TEST(LineInput, LineStopsGrowingAtTheLengthLimit) {
  using device::window::LineStep;
  raster::consoleLocate(1, 1);
  raster::LineEditor line;
  const std::string chunk(31, 'x');  // a text event holds up to 31 bytes
  while (line.text().size() + chunk.size() <= device::window::kMaxLineLength) {
    ASSERT_EQ(device::window::applyLineEvent(line, textEvent(chunk.c_str())), LineStep::kChanged);
  }
  EXPECT_EQ(device::window::applyLineEvent(line, textEvent(chunk.c_str())), LineStep::kChanged);  // partly taken
  EXPECT_EQ(line.text().size(), device::window::kMaxLineLength);
  EXPECT_EQ(device::window::applyLineEvent(line, textEvent("y")), LineStep::kNone);
  EXPECT_EQ(line.text().size(), device::window::kMaxLineLength);
  EXPECT_EQ(device::window::applyLineEvent(line, keyDownEvent(SDL_SCANCODE_BACKSPACE)), LineStep::kChanged);
  EXPECT_EQ(device::window::applyLineEvent(line, textEvent("yz")), LineStep::kChanged);
  EXPECT_EQ(line.text().size(), device::window::kMaxLineLength);
  EXPECT_EQ(line.text().back(), 'y');
}

// ---------------------------------------------------------- device on dummy

class DummyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string why;
    ASSERT_TRUE(device::open(&why)) << why;
  }
  void TearDown() override { device::close(); }

  static SDL_Window* window() { return device::window::sdlWindow(); }

  // Resizes the window as a user would and lets the device see the events.
  static void resize(int width, int height) {
    SDL_SetWindowSize(window(), width, height);
    device::sleepMs(0);
  }

  // The window's pixels as last presented, 0xRRGGBB each.
  static std::vector<uint32_t> presentedPixels(int* width, int* height) {
    SDL_GetWindowSize(window(), width, height);
    std::vector<uint32_t> pixels(static_cast<size_t>(*width) * static_cast<size_t>(*height));
    EXPECT_EQ(SDL_RenderReadPixels(device::window::sdlRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                   *width * 4),
              0)
        << SDL_GetError();
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
  }
};

// A pattern with a different colour on every neighbouring pixel and alpha
// bytes that vary, including fully transparent ones: the picture shows the
// colour whatever the alpha.
raster::Colour patternAt(int x, int y) {
  return static_cast<uint32_t>((x * 37 + y) & 0xFF) << 24 | static_cast<uint32_t>(x & 0xFF) << 16 |
         static_cast<uint32_t>(y & 0xFF) << 8 | static_cast<uint32_t>((x * 3 + y * 5) & 0xFF);
}

void drawPattern() {
  raster::Image& screen = raster::screen();
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) screen.pixels[y * screen.width + x] = patternAt(x, y);
  }
}

// Every window pixel shows its screen pixel's colour, or black in a margin.
void expectPictureIn(const std::vector<uint32_t>& pixels, int width, int height) {
  const Placement place = device::geometry::placePicture(width, height);
  int wrong = 0;
  for (int wy = 0; wy < height; ++wy) {
    for (int wx = 0; wx < width; ++wx) {
      const auto point = device::geometry::windowToScreen(place, wx, wy);
      const uint32_t expected = point.onPicture ? patternAt(point.x, point.y) & 0xFFFFFF : 0;
      const uint32_t got = pixels[static_cast<size_t>(wy) * width + wx];
      if (got != expected && ++wrong <= 5) {
        ADD_FAILURE() << "window pixel " << wx << ", " << wy << ": " << std::hex << got << " instead of " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DummyWindow, ShowsTheScreenAtTheStartFactorThenScaledAfterResize) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window(), &width, &height);
  EXPECT_EQ(width, 640);  // the dummy desktop of 1024 x 768 has no room for 2
  EXPECT_EQ(height, 480);
  EXPECT_NE(SDL_GetWindowFlags(window()) & SDL_WINDOW_RESIZABLE, 0u);

  drawPattern();
  device::lockScreen();
  device::unlockScreen();
  expectPictureIn(presentedPixels(&width, &height), width, height);

  resize(1400, 1000);  // factor 2 with margins of 60 and 20
  device::unlockScreen();  // shows also when the lock is not held
  const auto pixels = presentedPixels(&width, &height);
  ASSERT_EQ(width, 1400);
  ASSERT_EQ(height, 1000);
  expectPictureIn(pixels, width, height);
}

TEST(PointerState, MapsPositionAndButtonsOrMinusOneOutside) {
  const Placement two{2, 60, 20};
  const Uint32 left = SDL_BUTTON_LMASK;
  const Uint32 right = SDL_BUTTON_RMASK;
  const Uint32 middle = SDL_BUTTON_MMASK;
  struct Case {
    bool focus;
    int windowX, windowY;
    Uint32 buttons;
    device::PointerState expected;
  };
  const Case cases[] = {
      {true, 60, 20, 0, {0, 0, 0}},
      {true, 1339, 979, left, {639, 479, 1}},
      {true, 62 + 2 * 99, 21 + 2 * 50, right, {100, 50, 2}},
      {true, 700, 500, left | right, {320, 240, 3}},
      {true, 700, 500, middle, {320, 240, 0}},  // the middle button is not reported
      {true, 700, 500, middle | SDL_BUTTON_X1MASK | right, {320, 240, 2}},
      // SDL keeps a clamped position after the pointer left: the focus decides.
      {false, 700, 500, left, {-1, -1, -1}},
      {true, 59, 500, left, {-1, -1, -1}},    // left margin
      {true, 700, 980, right, {-1, -1, -1}},  // bottom margin
  };
  for (const Case& c : cases) {
    const device::PointerState got = device::window::pointerState(c.focus, c.windowX, c.windowY, c.buttons, two);
    EXPECT_EQ(got.x, c.expected.x) << c.windowX << ", " << c.windowY;
    EXPECT_EQ(got.y, c.expected.y) << c.windowX << ", " << c.windowY;
    EXPECT_EQ(got.buttons, c.expected.buttons) << c.windowX << ", " << c.windowY << " buttons " << c.buttons;
  }
}

TEST_F(DummyWindow, PointerIsOutsideWithoutFocusAndPlacedOnTheCentreOfItsPixel) {
  // The dummy driver never gives the window the mouse focus.
  const device::PointerState state = device::readPointer();
  EXPECT_EQ(state.x, -1);
  EXPECT_EQ(state.y, -1);
  EXPECT_EQ(state.buttons, -1);

  // Placing warps SDL's pointer to the middle of the pixel's block of window
  // pixels and hides the system pointer.
  auto expectWarpedTo = [](int x, int y) {
    int windowX = 0;
    int windowY = 0;
    SDL_GetMouseState(&windowX, &windowY);
    EXPECT_EQ(windowX, x);
    EXPECT_EQ(windowY, y);
  };
  device::placePointer(100, 50);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  expectWarpedTo(100, 50);
  resize(1400, 1000);  // factor 2 with margins of 60 and 20
  device::placePointer(100, 50);
  expectWarpedTo(60 + 200 + 1, 20 + 100 + 1);
  device::placePointer(639, 479);
  expectWarpedTo(60 + 1278 + 1, 20 + 958 + 1);
}

TEST_F(DummyWindow, NoKeyIsHeldAndOutOfRangeCodesAreSafe) {
  device::sleepMs(0);
  for (int code = 0; code < device::scan::kCount; ++code) EXPECT_FALSE(device::keyHeld(code)) << code;
  for (int code : {-1, 0x80, 1000}) EXPECT_FALSE(device::keyHeld(code)) << code;
}

TEST_F(DummyWindow, CloseRequestIsReportedOnce) {
  EXPECT_FALSE(device::takeCloseRequest());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_TRUE(device::takeCloseRequest());
  EXPECT_FALSE(device::takeCloseRequest());

  // The close button sends the window's close event and then, as it is the
  // last window, a quit: one request.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(window());
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  device::readPointer();  // a frame takes the events in before the check
  EXPECT_TRUE(device::takeCloseRequest());
  EXPECT_FALSE(device::takeCloseRequest());
}

TEST_F(DummyWindow, LineReadDropsEarlierTypingAndEndsOnCloseRequest) {
  // Typed before the read: a whole line with its Enter. Then the window is
  // asked to close, which ends the read with nothing typed during it.
  SDL_Event text = textEvent("abc");
  SDL_Event enter = keyDownEvent(SDL_SCANCODE_RETURN);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  ASSERT_EQ(SDL_PushEvent(&enter), 1);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  raster::consoleLocate(5, 1);
  EXPECT_EQ(device::readLine(), "");
  EXPECT_TRUE(device::takeCloseRequest());
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(DummyWindow, OpensAgainAfterCloseWithNoRequestLeftOver) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  device::sleepMs(0);  // the request is seen but not taken
  device::close();
  EXPECT_EQ(device::window::sdlWindow(), nullptr);
  std::string why;
  ASSERT_TRUE(device::open(&why)) << why;
  drawPattern();
  device::unlockScreen();
  int width = 0;
  int height = 0;
  const auto pixels = presentedPixels(&width, &height);
  expectPictureIn(pixels, width, height);
  EXPECT_FALSE(device::takeCloseRequest());
}

}  // namespace
