// Showing pictures in an SDL2 window, one per displayed frame.
#pragma once

#include <string>

#include "raster/image.h"

namespace drift {

struct Window;

// A window of the picture's size (resizable, scaled), or null with SDL's
// message in error.
Window* openWindow(int width, int height, std::string& error);

// Shows the picture and waits for the display's next frame. False once the
// user closed the window or pressed Escape.
bool show(Window* window, const raster::Image& picture);

void closeWindow(Window* window);

}  // namespace drift
