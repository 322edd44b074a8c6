#include "commands.h"

#include <cmath>

#include "device/device.h"
#include "device/scancodes.h"
#include "dialogues.h"
#include "file_commands.h"
#include "file_open.h"
#include "icons.h"
#include "kestrum/shape_file.h"
#include "messages.h"
#include "mouse_editing.h"
#include "panel.h"
#include "view.h"

namespace vexlo {
namespace {

void endModes(EditorState& state) {
  state.insertMode = 0;
  state.shiftCentreMode = 0;
}

}  // namespace

void vertexUp(EditorState& state) {
  if (++state.selectedVertex > state.workingPolygon.vertexCount - 1) state.selectedVertex = 0;
}

void vertexDown(EditorState& state) {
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
  endModes(state);
}

void mirrorPolyline(EditorState& state) {
  kestrum::Polygon& shape = state.workingPolygon;
  const int32_t n = shape.vertexCount;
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

void scalePolyline(EditorState& state) {
  state.scaleFactor = kestrum::READNUMBER(promptLine(state, "Please input the scale factor: "));
  // Zero, negative and non-finite factors change nothing.
  if (!(state.scaleFactor > 0.0) || !std::isfinite(state.scaleFactor)) return;
  kestrum::Polygon& shape = state.workingPolygon;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    shape.vertices[i].x *= state.scaleFactor;
    shape.vertices[i].y *= state.scaleFactor;
  }
}

namespace {

namespace scan = device::scan;

// The latch a command waits for (it acts only while that latch is armed), and
// the latch it disarms when it acts.
enum class Latch { none, editing, toggle };

constexpr int kNoKey = -1;

// One row of the command phase. A command acts when its key is held or its
// icon is clicked with the left button alone, and its latch is armed; or,
// whatever the latch, when alsoWhen says so.
struct Command {
  int key;                                   // scan code, or kNoKey
  Icon icon;                                 // Icon::none when it has no icon
  Latch latch;                               // waits for this latch
  Latch disarms;                             // and disarms this one when it acts
  FrameOutcome (*action)(EditorState&);      // quit is the one that can end the editor
  bool (*alsoWhen)(EditorState&) = nullptr;  // a trigger besides the key and the icon
};

bool triggered(const EditorState& state, int key, Icon icon) {
  if (key != kNoKey && device::keyHeld(key)) return true;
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

// The one place where commands disarm their latches.
void disarm(EditorState& state, Latch latch) {
  switch (latch) {
    case Latch::editing: state.editLatch = 0; break;
    case Latch::toggle: state.toggleLatch = 0; break;
    case Latch::none: break;
  }
}

void newPolyline(EditorState& state) {
  if (!askYesNo(state, "Are you sure (Y/N)?", 240, 380, false)) return;
  kestrum::CLEARVERTICES(state.workingPolygon);
  state.historyCursor = 1;
  state.historyCount = 0;
  state.workingPolygon.scale = 1.0;
  state.workingPolygon.angle = 0.0;
}

bool quitConfirmed(EditorState& state) {
  state.closeRequested = 0;
  return askYesNo(state, "Quit (Y/N)?", 288, 380, true);
}

void insertModeStart(EditorState& state) {
  state.insertMode = 1;
  state.shiftCentreMode = 0;
}

void shiftCentreStart(EditorState& state) {
  state.insertMode = 0;
  state.shiftCentreMode = 1;
  state.workingPolygon.angle = 0.0;
}

void hideInterface(EditorState& state) {
  state.hoveredIcon = iconNumber(Icon::blocked);  // the same click must not add a vertex
  state.interfaceHidden = 1 - state.interfaceHidden;
}

void toggleVertexMarkers(EditorState& state) { state.showVertices = 1 - state.showVertices; }

void toggleBackground(EditorState& state) { state.backgroundMode = state.backgroundMode == 1 ? 2 : 1; }

void toggleBitmap(EditorState& state) { state.spriteVisible = 1 - state.spriteVisible; }

void centrePolyline(EditorState& state) { kestrum::CENTERVERTICES(state.workingPolygon); }

void unloadCompare(EditorState& state) {
  if (state.comparePolygon.vertexCount >= 1) kestrum::CLEARVERTICES(state.comparePolygon);
}

FrameOutcome quit(EditorState& state) { return quitConfirmed(state) ? FrameOutcome::quit : FrameOutcome::running; }

template <void (*Action)(EditorState&)>
FrameOutcome run(EditorState& state) {
  Action(state);
  return FrameOutcome::running;
}

// The clicks that complete insert mode and shift-centre mode are tested in
// every frame; they check their modes themselves.
bool always(EditorState&) { return true; }

// The window's close button asks the quit question too, whatever the latch.
// The request is taken at quit's place in the order.
bool closeAsked(EditorState& state) {
  if (device::takeCloseRequest()) state.closeRequested = 1;
  return state.closeRequested == 1;
}

// Every command in the order the command phase tests them. Several can act in
// one frame; each sees what the ones before it changed.
const Command kCommands[] = {
    {scan::kPageUp, Icon::vertexUp, Latch::toggle, Latch::toggle, run<vertexUp>},
    {scan::kPageDown, Icon::vertexDown, Latch::toggle, Latch::toggle, run<vertexDown>},
    {scan::k1, Icon::none, Latch::toggle, Latch::toggle, run<gridFactorUp>},
    {scan::k2, Icon::none, Latch::toggle, Latch::toggle, run<gridFactorDown>},
    {scan::kE, Icon::closePolyline, Latch::editing, Latch::editing, run<closePolyline>},
    {scan::kM, Icon::mirrorPolyline, Latch::editing, Latch::editing, run<mirrorPolyline>},
    {scan::kV, Icon::removeVertex, Latch::editing, Latch::editing, run<removeVertex>},
    {scan::kI, Icon::insertVertex, Latch::editing, Latch::editing, run<insertModeStart>},
    {kNoKey, Icon::none, Latch::none, Latch::none, run<insertClick>, always},
    {scan::kF, Icon::shiftCentre, Latch::editing, Latch::editing, run<shiftCentreStart>},
    {kNoKey, Icon::none, Latch::none, Latch::none, run<shiftCentreClick>, always},
    {scan::kO, Icon::gridSnap, Latch::editing, Latch::editing, run<toggleGridSnap>},
    {scan::kX, Icon::snapToVertex, Latch::editing, Latch::editing, run<toggleSnapToVertex>},
    {scan::kT, Icon::showVertices, Latch::toggle, Latch::toggle, run<toggleVertexMarkers>},
    {scan::kN, Icon::newPolyline, Latch::editing, Latch::editing, run<newPolyline>},
    {scan::kQ, Icon::quit, Latch::editing, Latch::editing, quit, closeAsked},
    {scan::k0, Icon::zeroRotation, Latch::none, Latch::none, run<zeroRotation>},
    {scan::kC, Icon::centrePolyline, Latch::none, Latch::none, run<centrePolyline>},
    {scan::kZ, Icon::noZoom, Latch::none, Latch::none, run<noZoom>},
    {scan::kH, Icon::homeCamera, Latch::none, Latch::none, run<homeCamera>},
    {scan::kF9, Icon::hideInterface, Latch::editing, Latch::editing, run<hideInterface>},
    {scan::kTab, Icon::none, Latch::toggle, Latch::toggle, run<toggleBackground>},
    {scan::kF8, Icon::bitmapOnOff, Latch::toggle, Latch::toggle, run<toggleBitmap>},
    // The rest wait for no latch; the ones that read a line (all but F6)
    // disarm the editing latch, and a held key prompts again in every frame.
    {scan::kF7, Icon::loadBitmap, Latch::none, Latch::editing, run<loadBitmapCommand>},
    {scan::kF6, Icon::unloadCompare, Latch::none, Latch::none, run<unloadCompare>},
    {scan::kF5, Icon::loadCompare, Latch::none, Latch::editing, run<loadCompareCommand>},
    {scan::kF3, Icon::loadPolyline, Latch::none, Latch::editing, run<loadPolylineCommand>},
    {scan::kF2, Icon::saveAs, Latch::none, Latch::editing, run<saveAsCommand>},
    {scan::kF1, Icon::save, Latch::none, Latch::editing, run<saveCommand>},
    {scan::kL, Icon::scalePolyline, Latch::none, Latch::editing, run<scalePolyline>},
};

}  // namespace

FrameOutcome runCommands(EditorState& s) {
  for (const Command& c : kCommands) {
    const bool forced = c.alsoWhen != nullptr && c.alsoWhen(s);
    if (!forced && !(triggered(s, c.key, c.icon) && latchArmed(s, c.latch))) continue;
    disarm(s, c.disarms);
    if (c.action(s) == FrameOutcome::quit) return FrameOutcome::quit;
  }
  // Files dropped on the window load as F3 or F7 would load them.
  openDroppedFiles(s);
  return FrameOutcome::running;
}

}  // namespace vexlo
