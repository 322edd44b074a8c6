#include "mouse_editing.h"

#include <cmath>

#include "device/device.h"
#include "device/scancodes.h"
#include "icons.h"
#include "messages.h"
#include "raster/draw.h"

namespace vexlo {
namespace {

constexpr double kAlphaStep = 0.28;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;

struct LocalPoint {
  double x;
  double y;
};

// A screen point relative to the working shape's origin, in shape units but
// still rotated with the view: the vertex operations remove the rotation.
LocalPoint localPoint(const EditorState& state, double px, double py) {
  const kestrum::Polygon& shape = state.workingPolygon;
  return {(px - shape.x) / shape.scale, (py - shape.y) / shape.scale};
}

uint32_t withAlpha(uint32_t colour, double alpha) {
  const uint32_t a = static_cast<uint32_t>(std::lround(alpha)) & 0xFFu;
  return (colour & 0x00FFFFFFu) | a << 24;
}

bool selectionExists(const EditorState& state) {
  return state.selectedVertex >= 0 && state.selectedVertex < state.workingPolygon.vertexCount;
}

// Mode clicks may land anywhere above the first icon sheet, or anywhere at
// all while the panel is hidden.
bool modeClickAllowed(const EditorState& state) {
  return state.editLatch == 1 && state.mouseButtons == kLeftButton &&
         (state.interfaceHidden == 1 || state.mouseY < 425);
}

}  // namespace

void applyAlphaKeys(EditorState& state) {
  if (device::keyHeld(device::scan::kKeypadPlus)) {
    state.alphaValue += kAlphaStep;
    if (state.alphaValue > 255.0) state.alphaValue = 255.0;
    state.selectedColour = withAlpha(state.selectedColour, state.alphaValue);
  }
  if (device::keyHeld(device::scan::kKeypadMinus)) {
    state.alphaValue -= kAlphaStep;
    if (state.alphaValue < 0.0) state.alphaValue = 0.0;
    state.selectedColour = withAlpha(state.selectedColour, state.alphaValue);
  }
}

void pickColour(EditorState& state) {
  if (state.mouseButtons == kLeftButton && state.mouseX > 626) {
    if (state.mouseY < 116) {
      state.selectedColour = raster::readPixel(nullptr, static_cast<float>(state.mouseX), static_cast<float>(state.mouseY));
    } else if (state.mouseY < 127) {
      state.selectedColour = 0;  // the crossed-out swatch: "none"
    }
  }
  if (state.selectedColour != 0) state.selectedColour = withAlpha(state.selectedColour, state.alphaValue);
}

void updatePenUpNext(EditorState& state) { state.penUpNext = state.selectedColour == 0 ? 1 : 0; }

void addDragAndMove(EditorState& state) {
  if (state.insertMode != 0 || state.shiftCentreMode != 0 || keepsEditingOff(state.hoveredIcon)) return;
  if (state.interfaceHidden != 1 && state.mouseY >= 426) return;
  const double px = state.gridSnap == 1 ? state.snapX : state.pickX;
  const double py = state.gridSnap == 1 ? state.snapY : state.pickY;
  const LocalPoint p = localPoint(state, px, py);
  kestrum::Polygon& shape = state.workingPolygon;

  // The palette strip is for picking colours: a left click there never edits.
  if (state.mouseButtons == kLeftButton && state.pickX < 627) {
    if (state.editLatch == 1) {
      const int32_t before = shape.vertexCount;
      kestrum::ADDVERTEX(shape, p.x, p.y, state.selectedColour, state.penUpNext, 0);
      state.editLatch = 0;
      if (shape.vertexCount == before) {
        // No memory for the new vertex: nothing changes, and holding the
        // button must not drag the selected vertex instead.
        reportOutOfMemory(state);
        state.hoveredIcon = iconNumber(Icon::blocked);
        return;
      }
      state.selectedVertex = shape.vertexCount - 1;
    }
    if (selectionExists(state)) {
      kestrum::MOVEVERTEX(shape, p.x, p.y, state.selectedVertex, state.selectedColour, 0);
    }
  }
  if (state.mouseButtons == kRightButton) {
    state.editLatch = 0;
    if (selectionExists(state)) {
      kestrum::MOVEVERTEX(shape, p.x, p.y, state.selectedVertex, state.selectedColour, 0);
    }
  }
}

void insertClick(EditorState& state) {
  if (state.insertMode != 1 || !modeClickAllowed(state)) return;
  state.editLatch = 0;
  state.insertMode = 0;
  const LocalPoint p = localPoint(state, state.pickX, state.pickY);
  const int32_t before = state.workingPolygon.vertexCount;
  kestrum::INSERTVERTEX(state.workingPolygon, state.selectedVertex, p.x, p.y, state.selectedColour, 0);
  if (state.workingPolygon.vertexCount == before && state.selectedVertex >= 0) reportOutOfMemory(state);
}

void shiftCentreClick(EditorState& state) {
  if (state.shiftCentreMode != 1 || !modeClickAllowed(state)) return;
  state.editLatch = 0;
  state.shiftCentreMode = 0;
  // The mode zeroed the angle when it started, so d is in the shape frame.
  const LocalPoint d = localPoint(state, state.pickX, state.pickY);
  kestrum::Polygon& shape = state.workingPolygon;
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    shape.vertices[i].x -= d.x;
    shape.vertices[i].y -= d.y;
  }
  state.hoveredIcon = iconNumber(Icon::blocked);
}

}  // namespace vexlo
