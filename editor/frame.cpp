// The frame loop's fixed order of phases. Each phase is a procedure over the
// editor state, in the source file of its concern; this file only sequences
// them.
#include "frame.h"

#include "device/device.h"
#include "latches.h"
#include "mouse_editing.h"
#include "panel.h"
#include "raster/image.h"
#include "view.h"

namespace vexlo {
namespace {

void readPointer(EditorState& state) {
  const device::PointerState p = device::readPointer();
  state.mouseX = p.x;
  state.mouseY = p.y;
  state.mouseButtons = p.buttons;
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
  // Input and view.
  readPointer(state);
  applyPanKeys(state);
  applyAlphaKeys(state);
  placeShapes(state);
  applyTurnAndZoomKeys(state);

  // Composition: the panel first, the scene over it.
  device::lockScreen();
  raster::clearScreen();
  drawPanel(state);
  if (state.interfaceHidden == 0) pickColour(state);
  hoverIcons(state);
  updatePenUpNext(state);
  computeGridSnap(state);
  drawScene(state);

  // Editing.
  scanVertexSnap(state);
  addDragAndMove(state);
  insertClick(state);
  shiftCentreClick(state);
  // The window's close button ends the editor.
  if (device::takeCloseRequest()) return FrameOutcome::quit;

  // End of the gesture: latches re-armed.
  releaseHoveredIcon(state);
  rearmLatches(state);

  drawSnapMarker(state);
  drawCrossHair(state);
  presentFrame();
  return FrameOutcome::running;
}

}  // namespace vexlo
