// The window's title: the program, the working file, and a mark while the
// working shape differs from what was last loaded or saved.
#pragma once

#include <cstdint>
#include <string>

#include "editor_state.h"

namespace vexlo {

// A fingerprint of a shape's vertex list: every coordinate's bits, colour and
// pen-up flag, in order. 0 for a shape without vertices.
uint64_t shapeDigest(const kestrum::Polygon& shape);

// Remembers the working shape as it stands as the one last loaded or saved.
void markShapeStored(EditorState& state);

// Compares the working shape with the one last loaded or saved, setting
// shapeEdited, when it may have changed: its vertex count changed, or an
// edit was recorded in the history or undone or redone (editCheckDue).
// Hashing every vertex in every frame would cost a large shape's frame
// milliseconds; an edit costs a copy of the shape anyway. A vertex being
// dragged shows the mark once the drag ends.
void checkShapeEdited(EditorState& state);

// "Vexlo", then " — " and the working file's name (its last path
// component) once there is one, then " *" while shapeEdited says the working
// shape differs from what was last loaded or saved.
std::string windowTitle(const EditorState& state);

// Checks the shape (checkShapeEdited) and gives the device the title for
// this frame.
void showTitle(EditorState& state);

}  // namespace vexlo
