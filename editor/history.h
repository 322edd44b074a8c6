// Undo and redo: up to 30 snapshots of the working shape (its vertex list,
// angle, scale and origin) in slots 1..30, slot 1 the newest.
#pragma once

#include "editor_state.h"

namespace vexlo {

// Alt+U or the undo icon steps back one snapshot (staying at the oldest),
// Alt+R or the redo icon forward again; each once per press.
void runUndoRedo(EditorState& state);

// Records the working shape as the newest snapshot once an edit has
// finished (historyPending), but not while an Alt key is held. Snapshots
// newer than the one shown are dropped.
void recordHistory(EditorState& state);

// An independent copy of a shape's vertex list, angle, scale and origin.
void copyShape(const kestrum::Polygon& from, kestrum::Polygon& to);

}  // namespace vexlo
