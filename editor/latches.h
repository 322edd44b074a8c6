// The two latches that make a held key or button act once per press.
#pragma once

#include "editor_state.h"

namespace vexlo {

// Re-arms editLatch once no editing-group key is held and neither mouse
// button is down (which marks a finished edit: a snapshot becomes due), and
// toggleLatch once no toggle-group key is held and no button is down.
void rearmLatches(EditorState& state);

}  // namespace vexlo
