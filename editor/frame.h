// One frame of the editor: a fixed sequence of phases over the editor state.
#pragma once

#include "editor_state.h"

namespace vexlo {

enum class FrameOutcome {
  running,  // go on with the next frame
  quit,     // the user confirmed quitting: shut down and exit with status 0
};

// Runs one whole frame: input, composition, editing, presentation.
FrameOutcome runFrame(EditorState& state);

}  // namespace vexlo
