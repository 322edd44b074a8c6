// Script control of the scripted device.
//
// The scripted device answers the calls of <device/device.h> from input set
// here, on a virtual clock that advances only when the program sleeps or
// presents a frame: waitRetrace moves it to the next frame boundary (60 Hz),
// sleepMs by the milliseconds asked. Input can be set at once, between
// frames, or scheduled for a virtual time, which is how a test answers a
// question that a frame waits for. Nothing here needs a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "device/device.h"

namespace device::script {

// Virtual microseconds per frame period (60 Hz).
inline constexpr int64_t kFramePeriodMicros = 16667;

// Back to the starting state: nothing held, pointer outside the window,
// no typed lines, nothing scheduled, clock and counters at 0.
void reset();

void holdKey(int scanCode);
void releaseKey(int scanCode);
void releaseAllKeys();

// Pointer inside the screen at (x, y) with these button bits.
void setPointer(int x, int y, int buttons = 0);
// Pointer outside the window: the device reports -1, -1, -1.
void pointerOutside();

// Queues a line for readLine. enterHeld tells whether the Enter key is still
// held at the moment readLine returns it.
void typeLine(const std::string& text, bool enterHeld = true);

// Presses the window's close button.
void requestClose();

// Drops a file on the window: takeDroppedFile hands out its path.
void dropFile(const std::string& path);

// The window's title as last set ("" before any), and how many times it
// changed.
std::string title();
int64_t titleChanges();

// Runs change when the virtual clock reaches atMicros (at once if it has).
void schedule(int64_t atMicros, std::function<void()> change);

int64_t nowMicros();
int64_t presentCount();  // unlockScreen calls so far
bool isOpen();
bool pointerHidden();
PointerState placedPointer();  // where placePointer last put it

// While the program waits (sleeps) with nothing left scheduled, no input
// change and no pointer read (a frame reads the pointer when it starts, a
// modal wait never does), the device gives up after this much virtual time:
// it prints what happened and aborts, so a test that forgot an answer fails
// instead of hanging. readLine with no queued line gives up the same way.
inline constexpr int64_t kIdleLimitMicros = 60'000'000;

// Makes the next open() fail, as a display that cannot be opened would.
void failNextOpen();

}  // namespace device::script
