#include "view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "device/device.h"
#include "device/scancodes.h"
#include "raster/draw.h"

namespace vexlo {
namespace {

constexpr double kZoomStep = 0.4;
constexpr double kCatchDistance = 9.0;  // strictly closer than this, on both axes
constexpr uint32_t kCatchColour = 0xFFFFFF00;
constexpr float kCatchRadius = 4.0f;
constexpr uint32_t kSnapMarkerColour = 0xFF0000FF;

// One axis of the grid snap point: the centre of the cell holding the
// pointer, cells aligned on the origin. A pointer on the origin's line
// belongs to the cell on its positive side.
double snapAxis(int32_t pointer, double origin, double cell) {
  const double d = pointer - origin;
  const double q = std::trunc(d / cell);
  return d >= 0 ? origin + q * cell + cell / 2 : origin + q * cell - cell / 2;
}

// Doubles outside the range of int64_t would make the conversion undefined;
// such views are meaningless anyway, so they read as the nearest bound.
int64_t clampToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace

void applyPanKeys(EditorState& state) {
  if (device::keyHeld(device::scan::kW)) --state.cameraY;
  if (device::keyHeld(device::scan::kS)) ++state.cameraY;
  if (device::keyHeld(device::scan::kA)) --state.cameraX;
  if (device::keyHeld(device::scan::kD)) ++state.cameraX;
}

void placeShapes(EditorState& state) {
  state.workingPolygon.x = 320.0 - state.cameraX;
  state.workingPolygon.y = 240.0 - state.cameraY;
  state.comparePolygon.x = state.mouseX;
  state.comparePolygon.y = state.mouseY;
  state.comparePolygon.scale = state.workingPolygon.scale;
}

void applyTurnAndZoomKeys(EditorState& state) {
  kestrum::Polygon& view = state.workingPolygon;
  if (device::keyHeld(device::scan::kLeft) && state.shiftCentreMode == 0) {
    state.gridSnap = 0;
    view.angle += state.rotationStep;
    state.editLatch = 0;
  }
  if (device::keyHeld(device::scan::kRight) && state.shiftCentreMode == 0) {
    state.gridSnap = 0;
    view.angle -= state.rotationStep;
    state.editLatch = 0;
  }
  if (device::keyHeld(device::scan::kUp)) {
    view.scale += kZoomStep;
    state.editLatch = 0;
  }
  if (device::keyHeld(device::scan::kDown) && view.scale > 1.0) {
    view.scale -= kZoomStep;
    if (view.scale < 1.0) view.scale = 1.0;
    state.editLatch = 0;
  }
}

void computeGridSnap(EditorState& state) {
  const kestrum::Polygon& view = state.workingPolygon;
  const double cell = view.scale * state.gridFactor;
  state.snapX = snapAxis(state.mouseX, view.x, cell);
  state.snapY = snapAxis(state.mouseY, view.y, cell);
}

void scanVertexSnap(EditorState& state) {
  state.pickX = state.mouseX;
  state.pickY = state.mouseY;
  const kestrum::Polygon& shape = state.workingPolygon;
  if (state.snapToVertex != 1 || shape.vertexCount <= 0) return;
  // The world positions a piece at a time through a buffer on the stack:
  // the same numbers, vertex by vertex, as READVERTEXREALPOSITION gives,
  // with no memory taken however large the shape. The catch circles are
  // drawn in the order the vertices come, as one batch.
  constexpr int32_t kRun = 256;
  kestrum::Vertex world[kRun];
  std::optional<raster::CircleBatch> catchCircles;
  for (int32_t first = 0; first < shape.vertexCount; first += kRun) {
    const int32_t count = std::min(kRun, shape.vertexCount - first);
    kestrum::PLACEVERTICES(shape, first, count, world);
    for (int32_t k = 0; k < count; ++k) {
      const kestrum::Vertex& w = world[k];
      if (std::fabs(state.mouseX - w.x) < kCatchDistance && std::fabs(state.mouseY - w.y) < kCatchDistance) {
        if (!catchCircles) catchCircles.emplace(nullptr, kCatchRadius, kCatchColour, shape.vertexCount - first - k);
        catchCircles->draw(static_cast<float>(w.x), static_cast<float>(w.y));
        state.pickX = w.x;
        state.pickY = w.y;
      }
    }
  }
}

void drawSnapMarker(const EditorState& state) {
  if (state.gridSnap != 1) return;
  if (state.interfaceHidden != 1 && !(state.mouseY < 342 && state.mouseX < 620)) return;
  const float x = static_cast<float>(state.snapX), y = static_cast<float>(state.snapY);
  raster::drawLine(nullptr, x - 5, y - 5, x + 5, y + 5, kSnapMarkerColour);
  raster::drawLine(nullptr, x + 5, y - 5, x - 5, y + 5, kSnapMarkerColour);
}

void homeCamera(EditorState& state) {
  state.cameraX = 0;
  state.cameraY = 0;
}

void noZoom(EditorState& state) { state.workingPolygon.scale = 1.0; }

void zeroRotation(EditorState& state) { state.workingPolygon.angle = 0.0; }

void toggleGridSnap(EditorState& state) {
  if (state.gridSnap == 1) {
    state.gridSnap = 0;
    return;
  }
  state.gridSnap = 1;
  if (state.workingPolygon.angle != 0.0) state.workingPolygon.angle = 0.0;
}

void toggleSnapToVertex(EditorState& state) { state.snapToVertex = 1 - state.snapToVertex; }

void gridFactorUp(EditorState& state) {
  state.gridFactor = state.gridFactor == 1 ? 5 : state.gridFactor == 5 ? 10 : 1;
}

void gridFactorDown(EditorState& state) {
  state.gridFactor = state.gridFactor == 10 ? 5 : state.gridFactor == 5 ? 1 : 10;
}

PointerReadout pointerInShapeUnits(const EditorState& state) {
  const kestrum::Polygon& view = state.workingPolygon;
  return {clampToInt64(std::floor((state.mouseX - view.x) / view.scale)),
          clampToInt64(std::floor((state.mouseY - view.y) / view.scale))};
}

int64_t angleNumber(double angle) {
  const double degrees = 360.0 * angle;
  const double rounded = degrees >= 0 ? std::floor(degrees + 0.5) : -std::floor(-degrees + 0.5);
  return clampToInt64(rounded) / 6;
}

int64_t zoomNumber(double scale) { return clampToInt64(std::floor(scale)); }

}  // namespace vexlo
