#include "commands.h"

#include "device/device.h"
#include "device/scancodes.h"
#include "dialogues.h"
#include "file_open.h"
#include "icons.h"
#include "messages.h"
#include "mouse_editing.h"
#include "panel.h"
#include "view.h"

namespace vexlo {
namespace {

namespace scan = device::scan;

enum class Latch { none, editing, toggle };

// A command's trigger: its key is held, or its icon is clicked with the left
// button alone. Icon::none means the command has no icon.
bool triggered(const EditorState& state, int key, Icon icon) {
  if (device::keyHeld(key)) return true;
  return icon != Icon::none && state.mouseButtons == 1 && state.hoveredIcon == iconNumber(icon);
}

bool latchArmed(const EditorState& state, Latch latch) {
  switch (latch) {
    case Latch::editing: return state.editLatch == 1;
    case Latch::toggle: return state.toggleLatch == 1;
    case Latch::none: return true;
  }
  return true;
}

bool acts(const EditorState& state, int key, Icon icon, Latch latch) {
  return triggered(state, key, icon) && latchArmed(state, latch);
}

void endModes(EditorState& state) {
  state.insertMode = 0;
  state.shiftCentreMode = 0;
}

void newPolyline(EditorState& state) {
  state.editLatch = 0;
  if (!askYesNo(state, "Are you sure (Y/N)?", 240, 380, false)) return;
  kestrum::CLEARVERTICES(state.workingPolygon);
  state.historyCursor = 1;
  state.historyCount = 0;
  state.workingPolygon.scale = 1.0;
  state.workingPolygon.angle = 0.0;
}

bool quitConfirmed(EditorState& state) {
  state.editLatch = 0;
  state.closeRequested = 0;
  return askYesNo(state, "Quit (Y/N)?", 288, 380, true);
}

void insertModeStart(EditorState& state) {
  state.editLatch = 0;
  state.insertMode = 1;
  state.shiftCentreMode = 0;
}

void shiftCentreStart(EditorState& state) {
  state.editLatch = 0;
  state.insertMode = 0;
  state.shiftCentreMode = 1;
  state.workingPolygon.angle = 0.0;
}

void hideInterface(EditorState& state) {
  state.editLatch = 0;
  state.hoveredIcon = iconNumber(Icon::blocked);  // the same click must not add a vertex
  state.interfaceHidden = 1 - state.interfaceHidden;
}

}  // namespace

void vertexUp(EditorState& state) {
  state.toggleLatch = 0;
  if (++state.selectedVertex > state.workingPolygon.vertexCount - 1) state.selectedVertex = 0;
}

void vertexDown(EditorState& state) {
  state.toggleLatch = 0;
  if (--state.selectedVertex < 0) state.selectedVertex = state.workingPolygon.vertexCount - 1;
}

void closePolyline(EditorState& state) {
  kestrum::Polygon& shape = state.workingPolygon;
  // Without a vertex 0 there is nothing to close to.
  if (shape.vertexCount > 0) {
    const int32_t before = shape.vertexCount;
    kestrum::ADDVERTEX(shape, shape.vertices[0].x, shape.vertices[0].y, state.selectedColour, 0, 1);
    if (shape.vertexCount == before) reportOutOfMemory(state);
  }
  state.editLatch = 0;
  endModes(state);
}

void mirrorPolyline(EditorState& state) {
  kestrum::Polygon& shape = state.workingPolygon;
  const int32_t n = shape.vertexCount;
  state.editLatch = 0;
  endModes(state);
  if (n < 2) return;
  // Vertex i-1 is reflected across the vertical line through the last
  // vertex, each new vertex placed from the one appended before it. The
  // list first grows by n-1 records in one step (copies of vertices 0 to
  // n-2, mode 1: stored as given), which are then overwritten with the
  // reflections; vertices 0 to n-1 stay as they were, so every reflection
  // reads originals. Nothing changes when the larger list cannot be had.
  kestrum::ADDVERTICES(shape, shape.vertices, n - 1, 1);
  if (shape.vertexCount == n) {  // no memory, or more vertices than a list holds
    reportOutOfMemory(state);
    return;
  }
  kestrum::Vertex* v = shape.vertices;
  kestrum::Vertex last = v[n - 1];
  for (int32_t i = n - 1, out = n; i >= 1; --i, ++out) {
    last = kestrum::Vertex(last.x - v[i - 1].x + v[i].x, v[i - 1].y, v[i].colour, 0);
    v[out] = last;
  }
}

void removeVertex(EditorState& state) {
  state.editLatch = 0;
  const int32_t before = state.workingPolygon.vertexCount;
  kestrum::REMOVEVERTEX(state.workingPolygon, state.selectedVertex);
  if (state.workingPolygon.vertexCount == before && before > 0 && state.selectedVertex >= 0) {
    reportOutOfMemory(state);  // the shape and the selection stay
    endModes(state);
    return;
  }
  if (--state.selectedVertex < 0) state.selectedVertex = state.workingPolygon.vertexCount - 1;
  endModes(state);
}

FrameOutcome runCommands(EditorState& s) {
  if (acts(s, scan::kPageUp, Icon::vertexUp, Latch::toggle)) vertexUp(s);
  if (acts(s, scan::kPageDown, Icon::vertexDown, Latch::toggle)) vertexDown(s);
  if (acts(s, scan::k1, Icon::none, Latch::toggle)) {
    s.toggleLatch = 0;
    gridFactorUp(s);
  }
  if (acts(s, scan::k2, Icon::none, Latch::toggle)) {
    s.toggleLatch = 0;
    gridFactorDown(s);
  }
  if (acts(s, scan::kE, Icon::closePolyline, Latch::editing)) closePolyline(s);
  if (acts(s, scan::kM, Icon::mirrorPolyline, Latch::editing)) mirrorPolyline(s);
  if (acts(s, scan::kV, Icon::removeVertex, Latch::editing)) removeVertex(s);
  if (acts(s, scan::kI, Icon::insertVertex, Latch::editing)) insertModeStart(s);
  insertClick(s);
  if (acts(s, scan::kF, Icon::shiftCentre, Latch::editing)) shiftCentreStart(s);
  shiftCentreClick(s);
  if (acts(s, scan::kO, Icon::gridSnap, Latch::editing)) {
    s.editLatch = 0;
    toggleGridSnap(s);
  }
  if (acts(s, scan::kX, Icon::snapToVertex, Latch::editing)) {
    s.editLatch = 0;
    toggleSnapToVertex(s);
  }
  if (acts(s, scan::kT, Icon::showVertices, Latch::toggle)) {
    s.toggleLatch = 0;
    s.showVertices = 1 - s.showVertices;
  }
  if (acts(s, scan::kN, Icon::newPolyline, Latch::editing)) newPolyline(s);
  // The window's close button asks the quit question too, whatever the latch.
  if (device::takeCloseRequest()) s.closeRequested = 1;
  if (acts(s, scan::kQ, Icon::quit, Latch::editing) || s.closeRequested == 1) {
    if (quitConfirmed(s)) return FrameOutcome::quit;
  }
  if (acts(s, scan::k0, Icon::zeroRotation, Latch::none)) zeroRotation(s);
  if (acts(s, scan::kC, Icon::centrePolyline, Latch::none)) kestrum::CENTERVERTICES(s.workingPolygon);
  if (acts(s, scan::kZ, Icon::noZoom, Latch::none)) noZoom(s);
  if (acts(s, scan::kH, Icon::homeCamera, Latch::none)) homeCamera(s);
  if (acts(s, scan::kF9, Icon::hideInterface, Latch::editing)) hideInterface(s);
  if (acts(s, scan::kTab, Icon::none, Latch::toggle)) {
    s.toggleLatch = 0;
    s.backgroundMode = s.backgroundMode == 1 ? 2 : 1;
  }
  if (acts(s, scan::kF8, Icon::bitmapOnOff, Latch::toggle)) {
    s.toggleLatch = 0;
    s.spriteVisible = 1 - s.spriteVisible;
  }
  if (acts(s, scan::kF7, Icon::loadBitmap, Latch::none)) loadBitmapCommand(s);
  if (acts(s, scan::kF6, Icon::unloadCompare, Latch::none) && s.comparePolygon.vertexCount >= 1) {
    kestrum::CLEARVERTICES(s.comparePolygon);
  }
  if (acts(s, scan::kF5, Icon::loadCompare, Latch::none)) loadCompareCommand(s);
  if (acts(s, scan::kF3, Icon::loadPolyline, Latch::none)) loadPolylineCommand(s);
  if (acts(s, scan::kF2, Icon::saveAs, Latch::none)) saveAsCommand(s);
  if (acts(s, scan::kF1, Icon::save, Latch::none)) saveCommand(s);
  if (acts(s, scan::kL, Icon::scalePolyline, Latch::none)) scaleCommand(s);
  // Files dropped on the window load as F3 or F7 would load them.
  openDroppedFiles(s);
  return FrameOutcome::running;
}

}  // namespace vexlo
