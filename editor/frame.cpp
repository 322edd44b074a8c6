// The frame loop's fixed order of phases. Each phase is a procedure over the
// editor state, in the source file of its concern; this file only sequences
// them.
#include "frame.h"

#include "commands.h"
#include "device/device.h"
#include "history.h"
#include "latches.h"
#include "mouse_editing.h"
#include "panel.h"
#include "raster/image.h"
#include "title.h"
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
  // 1. Input and view.
  readPointer(state);
  applyPanKeys(state);
  applyAlphaKeys(state);
  placeShapes(state);
  applyTurnAndZoomKeys(state);

  // 2. Composition: the panel first, the scene over it.
  device::lockScreen();
  raster::clearScreen();
  drawPanel(state);
  if (state.interfaceHidden == 0) pickColour(state);
  hoverIcons(state);
  updatePenUpNext(state);
  computeGridSnap(state);
  drawScene(state);

  // 3. Editing.
  scanVertexSnap(state);
  addDragAndMove(state);

  // 4. Commands, with their questions, prompts and the mode clicks; then undo
  // and redo.
  if (runCommands(state) == FrameOutcome::quit) return FrameOutcome::quit;
  runUndoRedo(state);

  // 5. End of the gesture: the hovered icon released, latches re-armed, a
  // finished edit recorded.
  releaseHoveredIcon(state);
  rearmLatches(state);
  recordHistory(state);

  // 6. Presentation.
  drawSnapMarker(state);
  drawCrossHair(state);
  showTitle(state);
  presentFrame();
  return FrameOutcome::running;
}

}  // namespace vexlo
