// The window device: <device/device.h> on an SDL2 window.
//
// The 640 x 480 screen image is uploaded to one streaming texture and drawn
// scaled by a whole factor, centred, with black margins. The scaling is done
// here with a destination rectangle rather than by SDL's logical size, so
// presenting and pointer mapping share the rules of window_geometry.h.
#include <langinfo.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <thread>

#include "device/device.h"
#include "frame_pacer.h"
#include "raster/image.h"
#include "sdl_keys.h"
#include "window_geometry.h"
#include "window_internal.h"

namespace device {
namespace window {
namespace {

struct Device {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool locked = false;  // between lockScreen and unlockScreen
  bool closeRequested = false;
  std::deque<std::string> drops;  // paths of dropped files, oldest first
  std::string title;              // as last given to SDL
  int64_t periodMicros = pacing::refreshPeriodMicros(0);
  pacing::FramePacer pacer;
};

Device& dev() {
  static Device device;
  return device;
}

int64_t nowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void fail(std::string* why, const char* what) {
  if (why != nullptr) *why = std::string(what) + ": " + SDL_GetError();
}

// Without a display SDL falls back to drivers that show nothing (off-screen,
// dummy): the editor would run on unseen and keep a core busy. Only a driver
// that shows a window counts, or one the user named on purpose in
// SDL_VIDEODRIVER (tests run on the dummy driver that way).
bool showsAWindow(std::string* why) {
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string_view driver = current != nullptr ? current : "";
  if (driver != "offscreen" && driver != "dummy") return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  for (std::string_view rest = asked != nullptr ? asked : ""; !rest.empty();) {
    const size_t comma = rest.find(',');
    if (rest.substr(0, comma) == driver) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (why != nullptr) {
    *why = "no display to show it on (SDL found only its \"" + std::string(driver) +
           "\" driver; is DISPLAY or WAYLAND_DISPLAY set?)";
  }
  return false;
}

geometry::Placement currentPlacement() {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(dev().window, &width, &height);
  return geometry::placePicture(width, height);
}

void updateRefreshPeriod() {
  Device& d = dev();
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(d.window);
  const int rate = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
  d.periodMicros = pacing::refreshPeriodMicros(rate);
}

// Window titles are UTF-8 (the title's dash is not ASCII), and Xlib hands
// them to the window manager only under a character type that is UTF-8:
// the user's own when it is, else C.UTF-8. Only the character type changes;
// numbers are still read and written in the C locale.
void useUtf8CharacterType() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  if (chosen != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C");
}

SDL_Texture* createScreenTexture(SDL_Renderer* renderer) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           raster::kScreenWidth, raster::kScreenHeight);
  // The screen's alpha bytes are not transparency: copy, never blend.
  if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  return texture;
}

void destroyAll() {
  Device& d = dev();
  if (d.texture != nullptr) SDL_DestroyTexture(d.texture);
  if (d.renderer != nullptr) SDL_DestroyRenderer(d.renderer);
  if (d.window != nullptr) SDL_DestroyWindow(d.window);
  d.texture = nullptr;
  d.renderer = nullptr;
  d.window = nullptr;
}

}  // namespace

bool isOpen() { return dev().window != nullptr; }
SDL_Window* sdlWindow() { return dev().window; }
SDL_Renderer* sdlRenderer() { return dev().renderer; }
bool closePending() { return dev().closeRequested; }

PointerState pointerState(bool hasFocus, int windowX, int windowY, Uint32 sdlButtons,
                          const geometry::Placement& placement) {
  PointerState state;
  // SDL keeps the last position, clamped to the window's edge, after the
  // pointer has left; only the focus tells that it is outside.
  if (!hasFocus) return state;
  const geometry::ScreenPoint point = geometry::windowToScreen(placement, windowX, windowY);
  if (!point.onPicture) return state;
  state.x = point.x;
  state.y = point.y;
  state.buttons = ((sdlButtons & SDL_BUTTON_LMASK) != 0 ? 1 : 0) | ((sdlButtons & SDL_BUTTON_RMASK) != 0 ? 2 : 0);
  return state;
}

void handleEvent(const SDL_Event& event) {
  Device& d = dev();
  switch (event.type) {
    case SDL_QUIT:
      d.closeRequested = true;
      break;
    case SDL_WINDOWEVENT:
      if (d.window == nullptr || event.window.windowID != SDL_GetWindowID(d.window)) break;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          d.closeRequested = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
          // The placement follows the window size on every use; repaint so
          // the margins and the new scale show even while the editor waits.
          // During composition the unlock will present soon anyway.
          if (!d.locked) showScreen();
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          updateRefreshPeriod();
          break;
        default:
          break;
      }
      break;
    case SDL_DROPFILE:
      // A dropped file (or folder) waits for the editor to ask; SDL hands
      // over the path's memory.
      if (event.drop.file != nullptr) {
        d.drops.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
      break;
    case SDL_DROPTEXT:
      SDL_free(event.drop.file);  // dropped text is no file
      break;
    case SDL_RENDER_DEVICE_RESET:
      // Every texture is gone; the screen is uploaded whole at each present,
      // so a new one is all it takes.
      if (d.renderer != nullptr) {
        if (d.texture != nullptr) SDL_DestroyTexture(d.texture);
        d.texture = createScreenTexture(d.renderer);
      }
      break;
    default:
      break;
  }
}

void pollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
}

void showScreen() {
  Device& d = dev();
  if (d.renderer == nullptr) return;
  const raster::Image& screen = raster::screen();
  if (d.texture != nullptr && screen.width == raster::kScreenWidth && screen.height == raster::kScreenHeight &&
      screen.pixels.size() == static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height)) {
    SDL_UpdateTexture(d.texture, nullptr, screen.pixels.data(), screen.width * static_cast<int>(sizeof(raster::Colour)));
  }
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  if (d.texture != nullptr) {
    const geometry::Placement place = currentPlacement();
    const SDL_Rect target{place.left, place.top, raster::kScreenWidth * place.factor,
                          raster::kScreenHeight * place.factor};
    SDL_RenderCopy(d.renderer, d.texture, nullptr, &target);
  }
  SDL_RenderPresent(d.renderer);
  d.pacer.shown(nowMicros());
}

}  // namespace window

using window::dev;

bool open(std::string* why) {
  window::Device& d = dev();
  if (d.window != nullptr) return true;
  window::useUtf8CharacterType();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    window::fail(why, "SDL_Init");
    return false;
  }
  if (!window::showsAWindow(why)) {
    SDL_Quit();
    return false;
  }
  SDL_Rect usable;
  int factor = 1;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) factor = geometry::startFactor(usable.w, usable.h);
  d.window = SDL_CreateWindow("Vexlo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, raster::kScreenWidth * factor,
                              raster::kScreenHeight * factor, SDL_WINDOW_RESIZABLE);
  if (d.window == nullptr) {
    window::fail(why, "SDL_CreateWindow");
    SDL_Quit();
    return false;
  }
  SDL_SetWindowMinimumSize(d.window, raster::kScreenWidth, raster::kScreenHeight);
  // Whole-factor scaling of pixel art: nearest pixel, never filtered.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (d.renderer == nullptr) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (d.renderer == nullptr) {
    window::fail(why, "SDL_CreateRenderer");
    window::destroyAll();
    SDL_Quit();
    return false;
  }
  d.texture = window::createScreenTexture(d.renderer);
  if (d.texture == nullptr) {
    window::fail(why, "SDL_CreateTexture");
    window::destroyAll();
    SDL_Quit();
    return false;
  }
  // SDL starts with text input on; it is wanted only inside readLine.
  SDL_StopTextInput();
  d.locked = false;
  d.closeRequested = false;
  d.drops.clear();
  d.title = "Vexlo";
  d.pacer.reset();
  window::updateRefreshPeriod();
  return true;
}

void close() {
  window::Device& d = dev();
  if (d.window == nullptr) return;
  window::destroyAll();
  d.locked = false;
  d.closeRequested = false;
  SDL_Quit();
}

void placePointer(int x, int y) {
  window::Device& d = dev();
  if (d.window == nullptr) return;
  const geometry::WindowPoint point = geometry::screenToWindow(window::currentPlacement(), x, y);
  SDL_WarpMouseInWindow(d.window, point.x, point.y);
  SDL_ShowCursor(SDL_DISABLE);
}

PointerState readPointer() {
  window::Device& d = dev();
  if (d.window == nullptr) return PointerState();
  // The first call of every frame: take in what happened since the last one.
  window::pollEvents();
  int windowX = 0;
  int windowY = 0;
  const Uint32 buttons = SDL_GetMouseState(&windowX, &windowY);
  return window::pointerState(SDL_GetMouseFocus() == d.window, windowX, windowY, buttons, window::currentPlacement());
}

bool keyHeld(int scanCode) {
  if (dev().window == nullptr) return false;
  const keys::SdlKeys sdlKeys = keys::sdlKeysFor(scanCode);
  int count = 0;
  const Uint8* held = SDL_GetKeyboardState(&count);
  auto isHeld = [&](SDL_Scancode code) { return code != SDL_SCANCODE_UNKNOWN && code < count && held[code] != 0; };
  return isHeld(sdlKeys.first) || isHeld(sdlKeys.second);
}

void lockScreen() { dev().locked = true; }

void unlockScreen() {
  dev().locked = false;
  window::showScreen();
}

void waitRetrace() {
  window::Device& d = dev();
  const int64_t now = window::nowMicros();
  const int64_t tick = d.pacer.nextRetrace(now, d.periodMicros);
  if (tick > now) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(tick)));
  }
}

void sleepMs(int milliseconds) {
  const bool opened = dev().window != nullptr;
  if (opened) window::pollEvents();
  if (milliseconds > 0) SDL_Delay(static_cast<Uint32>(milliseconds));
  if (opened) window::pollEvents();
}

void setTitle(const std::string& title) {
  window::Device& d = dev();
  if (d.window == nullptr || d.title == title) return;
  d.title = title;
  SDL_SetWindowTitle(d.window, title.c_str());
}

bool takeDroppedFile(std::string* path) {
  // Drops arrive with the events every frame takes in when it reads the
  // pointer.
  window::Device& d = dev();
  if (d.drops.empty()) return false;
  if (path != nullptr) *path = std::move(d.drops.front());
  d.drops.pop_front();
  return true;
}

bool takeCloseRequest() {
  window::Device& d = dev();
  if (d.window != nullptr) window::pollEvents();
  const bool requested = d.closeRequested;
  d.closeRequested = false;
  return requested;
}

}  // namespace device
