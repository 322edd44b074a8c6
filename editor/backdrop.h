// The bitmap backdrop: a picture to trace over, fixed to the screen.
#pragma once

#include "editor_state.h"

namespace vexlo {

// Draws the backdrop centred on (320, 240) at its own size, mask colour
// transparent, while it is switched on.
void drawBackdrop(const EditorState& state);

}  // namespace vexlo
