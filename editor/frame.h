// One frame of the editor: a fixed sequence of phases over the editor state.
#pragma once

#include "editor_state.h"

namespace vexlo {

enum class FrameOutcome {
  running,  // go on with the next frame
  quit,     // the user confirmed quitting: shut down and exit with status 0
};

// Runs one whole frame, in these phases (runFrame's headings):
//  1. input and view: the pointer read, pan and alpha keys, the shapes placed,
//     turn and zoom keys;
//  2. composition: the panel, the colour pick and the icon hover test, the
//     pen-up state and grid snap point, then the scene over them;
//  3. editing: snap to vertex, then adding, dragging and moving vertices;
//  4. commands, with their questions, prompts and mode clicks, then undo and
//     redo;
//  5. end of the gesture: the hovered icon released, latches re-armed, a
//     finished edit recorded;
//  6. presentation: snap marker, cross-hair and title drawn, the frame shown.
// Returns FrameOutcome::quit, in phase 4, once quitting is confirmed.
FrameOutcome runFrame(EditorState& state);

}  // namespace vexlo
