// The command phase: every command key and icon click, tested once per frame
// in a fixed order, each acting when its trigger holds, its latch (if any) is
// armed and its further condition holds. Several can act in one frame; each
// sees what the ones before it changed.
#pragma once

#include "editor_state.h"
#include "frame.h"

namespace vexlo {

// Runs the command phase. Returns FrameOutcome::quit once quitting is
// confirmed.
FrameOutcome runCommands(EditorState& state);

// The editing commands, callable on their own. They leave the latches alone:
// the command phase disarms a command's latch when the command acts.
void vertexUp(EditorState& state);
void vertexDown(EditorState& state);
void closePolyline(EditorState& state);
void mirrorPolyline(EditorState& state);
void removeVertex(EditorState& state);
// Asks for a factor and multiplies every vertex position by it; a factor
// that is not a finite number above zero changes nothing.
void scalePolyline(EditorState& state);

}  // namespace vexlo
