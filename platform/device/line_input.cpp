// readLine of the window device: the line is typed into the console's
// LineEditor, which echoes it on the screen image, and the screen is shown
// after every change.
#include <string>

#include "device/device.h"
#include "window_internal.h"

namespace device {
namespace window {

LineStep applyLineEvent(raster::LineEditor& line, const SDL_Event& event) {
  if (event.type == SDL_TEXTINPUT) {
    // The text is UTF-8; the font has ASCII only, so any byte of a longer
    // sequence (all of them 0x80 and up) is dropped with the control bytes.
    bool changed = false;
    for (const char* p = event.text.text; *p != '\0'; ++p) {
      const unsigned char byte = static_cast<unsigned char>(*p);
      if (byte < 0x20 || byte > 0x7E || line.text().size() >= kMaxLineLength) continue;
      line.type(*p);
      changed = true;
    }
    return changed ? LineStep::kChanged : LineStep::kNone;
  }
  if (event.type == SDL_KEYDOWN) {
    switch (event.key.keysym.scancode) {
      case SDL_SCANCODE_BACKSPACE:
        if (line.text().empty()) return LineStep::kNone;
        line.backspace();
        return LineStep::kChanged;
      case SDL_SCANCODE_RETURN:
      case SDL_SCANCODE_KP_ENTER:
        return LineStep::kFinished;
      default:
        return LineStep::kNone;
    }
  }
  return LineStep::kNone;
}

}  // namespace window

std::string readLine() {
  raster::LineEditor line;
  if (!window::isOpen()) return line.text();
  SDL_StartTextInput();
  // What was typed before the prompt is not part of the line; other events
  // (a close request, a resize) still count.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTEDITING_EXT);
  // Show what the program printed before the read, such as its prompt.
  window::showScreen();
  bool finished = false;
  while (!finished && !window::closePending()) {
    SDL_Event event;
    // The timeout only bounds how long a missed wake-up could stall; events
    // end the wait at once.
    if (!SDL_WaitEventTimeout(&event, 100)) continue;
    switch (window::applyLineEvent(line, event)) {
      case window::LineStep::kChanged:
        window::showScreen();
        break;
      case window::LineStep::kFinished:
        finished = true;
        break;
      case window::LineStep::kNone:
        window::handleEvent(event);
        break;
    }
  }
  SDL_StopTextInput();
  return line.text();
}

}  // namespace device
