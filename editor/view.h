// The view: camera, rotation and zoom of the working shape, the grid snap
// point, snap to vertex, and the view commands and readouts.
//
// The view has no record of its own: the working shape's x, y, angle and
// scale are the view, so history snapshots carry its rotation and zoom.
#pragma once

#include <cstdint>

#include "editor_state.h"

namespace vexlo {

// Pan keys W, A, S, D: one pixel per frame each, opposite keys cancel.
void applyPanKeys(EditorState& state);

// The working shape's origin from the camera, and the compare shape at the
// pointer at the working zoom.
void placeShapes(EditorState& state);

// Left/Right turn (not in shift-centre mode; they switch the grid off),
// Up/Down zoom (never below 1.0). Each disarms the editing latch, so the
// change is recorded for undo once the key is released.
void applyTurnAndZoomKeys(EditorState& state);

// The centre of the grid cell under the pointer, cells aligned on the
// working shape's origin, computed every frame.
void computeGridSnap(EditorState& state);

// Starts the editing point at the pointer; with snap to vertex on, every
// vertex within 9 pixels on both axes gets a yellow catch circle and the
// highest such index becomes the editing point.
void scanVertexSnap(EditorState& state);

// The blue cross on the grid snap point, while the grid is on and the
// pointer is above and left of the icon areas (or the panel is hidden).
void drawSnapMarker(const EditorState& state);

// View commands.
void homeCamera(EditorState& state);
void noZoom(EditorState& state);
void zeroRotation(EditorState& state);
void toggleGridSnap(EditorState& state);  // switching it on also zeroes the angle
void toggleSnapToVertex(EditorState& state);
void gridFactorUp(EditorState& state);    // 1 -> 5 -> 10 -> 1
void gridFactorDown(EditorState& state);  // 10 -> 5 -> 1 -> 10

// Readouts for the status lines.
struct PointerReadout {
  int64_t x;
  int64_t y;
};
PointerReadout pointerInShapeUnits(const EditorState& state);  // floor((mouse - origin) / scale)
int64_t angleNumber(double angle);  // round(360 * angle), then / 6 truncated
int64_t zoomNumber(double scale);   // floor(scale)

}  // namespace vexlo
