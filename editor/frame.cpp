// The frame loop's fixed order of phases. Each phase is a procedure over the
// editor state, in the source file of its concern; this file only sequences
// them.
#include "frame.h"

#include "device/device.h"
#include "panel.h"
#include "raster/image.h"

namespace vexlo {
namespace {

void readPointer(EditorState& state) {
  const device::PointerState p = device::readPointer();
  state.mouseX = p.x;
  state.mouseY = p.y;
  state.mouseButtons = p.buttons;
}

void beginComposition() {
  device::lockScreen();
  raster::clearScreen();
}

// Shows the finished frame on the display's next retrace. The loop has no
// timer of its own: its rate is the display's.
void presentFrame() {
  device::waitRetrace();
  device::unlockScreen();
  device::sleepMs(1);
}

}  // namespace

FrameOutcome runFrame(EditorState& state) {
  readPointer(state);
  beginComposition();
  drawIconSheets(state);
  // The window's close button ends the editor.
  if (device::takeCloseRequest()) return FrameOutcome::quit;
  presentFrame();
  return FrameOutcome::running;
}

}  // namespace vexlo
