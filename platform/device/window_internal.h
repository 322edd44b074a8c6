// What the parts of the window device share: the SDL objects, event
// handling and presenting. Only the window device's own sources (and its
// test) include this.
#pragma once

#include <SDL.h>

#include "device/device.h"
#include "raster/console.h"
#include "window_geometry.h"

namespace device::window {

bool isOpen();
SDL_Window* sdlWindow();      // null while closed
SDL_Renderer* sdlRenderer();  // null while closed

// Applies an event's effect on the device: a close request, a resize or
// exposure (repaints unless a frame is being composed), a display change (new
// refresh rate), a lost render device. Keyboard and mouse events need nothing
// here; SDL keeps their state, which keyHeld and readPointer read.
void handleEvent(const SDL_Event& event);

// Takes every queued event through handleEvent. Text and key events are
// dropped with it: outside a line read nobody wants them.
void pollEvents();

// Uploads the screen image and presents it, scaled into the window.
void showScreen();

// The pointer state for SDL's mouse state: whether the window has the mouse
// focus, the position in window pixels and SDL's button mask. Outside the
// window or on a margin every field is -1.
PointerState pointerState(bool hasFocus, int windowX, int windowY, Uint32 sdlButtons,
                          const geometry::Placement& placement);

// Whether a close request is waiting for takeCloseRequest.
bool closePending();

// How one event changes a line being read.
enum class LineStep {
  kNone,      // not a line-editing event, or it changed nothing
  kChanged,   // a character was added or removed: show the echo
  kFinished,  // Enter
};

// Longest line readLine returns; further characters are ignored.
inline constexpr size_t kMaxLineLength = 4096;

// Applies a text or key event to the line: printable ASCII characters of a
// text event are typed (other bytes are ignored), Backspace removes the last
// character, Enter or keypad Enter finishes the line.
LineStep applyLineEvent(raster::LineEditor& line, const SDL_Event& event);

}  // namespace device::window
