// The interface panel: what the editor draws besides the shapes.
#pragma once

#include "editor_state.h"

namespace vexlo {

inline constexpr int kIconSheet1X = 1, kIconSheet1Y = 425;
inline constexpr int kIconSheet2X = 609, kIconSheet2Y = 343;

// Draws both icon sheets, mask pixels transparent, unless the interface is
// hidden.
void drawIconSheets(const EditorState& state);

}  // namespace vexlo
