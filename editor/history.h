// Undo and redo: up to 30 snapshots of the working shape (its vertex list,
// angle, scale and origin) in slots 1..30, slot 1 the newest.
#pragma once

#include "editor_state.h"

namespace vexlo {

// Alt+U or the undo icon steps back one snapshot (staying at the oldest),
// Alt+R or the redo icon forward again; each once per press. A step that
// finds no memory for the copy changes nothing and says so.
void runUndoRedo(EditorState& state);

// Records the working shape as the newest snapshot once an edit has
// finished (historyPending), but not while an Alt key is held. Snapshots
// newer than the one shown are dropped. Without memory for the copy the
// history stays as it was and the editor says so.
void recordHistory(EditorState& state);

// An independent copy of a shape's vertex list, angle, scale and origin,
// made beside to's old list and put in its place once complete. False,
// leaving to as it was, when memory runs out.
bool copyShape(const kestrum::Polygon& from, kestrum::Polygon& to);

}  // namespace vexlo
