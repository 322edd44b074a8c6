// The device: window, pointer, keyboard, line input and time.
//
// One header, three implementations chosen at link time: the window device
// (SDL2) for the real program, the canvas device for the same program in a
// browser page, and the scripted device (<device/scripted.h>) for tests and
// the replay tool, which answers the same calls from a script on a virtual
// clock. Drawing happens in the raster core's screen image;
// the device only shows it.
#pragma once

#include <cstdint>
#include <string>

namespace device {

// Pointer state in logical screen pixels. While no pointer state is
// available (the pointer is outside the window) x, y and buttons are all -1.
struct PointerState {
  int32_t x = -1;
  int32_t y = -1;
  int32_t buttons = -1;  // bit 1 left, bit 2 right
};

// Opens the 640 x 480 screen. On failure returns false and says why in *why.
bool open(std::string* why);

// Closes the window, if open.
void close();

// Moves the pointer to (x, y) of the screen and hides the system pointer.
void placePointer(int x, int y);

PointerState readPointer();

// Whether the key with this PC set 1 scan code (see <device/scancodes.h>) is
// held now.
bool keyHeld(int scanCode);

// The screen lock brackets the composition of a frame. Unlocking shows the
// screen image as it stands, also when the lock was already released.
void lockScreen();
void unlockScreen();

// Returns at the start of the display's next vertical retrace.
void waitRetrace();

void sleepMs(int milliseconds);

// Reads a line typed at the console cursor (<raster/console.h>), echoing it
// while it is typed; Backspace edits, Enter ends it. Characters typed before
// the call are not part of the line. The Enter itself is not in the result.
// When the user asks the window to close while a line is read, the read ends
// with what was typed so far and takeCloseRequest reports the request.
std::string readLine();

// True once after the user asked the window to close (its close button).
bool takeCloseRequest();

// Names the window (a browser tab, for the canvas device). Asking for the
// title it already has costs nothing.
void setTitle(const std::string& title);

// The path of the oldest file dropped on the window and not yet taken, in
// *path; false when none is waiting. Devices without drops always say false.
bool takeDroppedFile(std::string* path);

}  // namespace device
