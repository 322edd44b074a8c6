// The interface panel: everything the editor draws besides the shapes, the
// drawing order of a frame, and which icon lies under the pointer.
#pragma once

#include <string>

#include "editor_state.h"
#include "icons.h"

namespace vexlo {

inline constexpr int kIconSheet1X = 1, kIconSheet1Y = 425;
inline constexpr int kIconSheet2X = 609, kIconSheet2Y = 343;

// Background, mode prompts, status lines, message, palette and tooltip.
// Right after it, while the panel is shown, the frame picks colours from the
// palette it drew.
void drawPanel(EditorState& state);

// Clears the tooltip, then finds the icon under the pointer on either sheet,
// outlines its cell in yellow and sets hoveredIcon and the next tooltip.
void hoverIcons(EditorState& state);

// The tooltip text of an icon, by the settings of this frame; empty for a
// number that is no icon.
std::string tooltipText(const EditorState& state, int icon);

// Backdrop, working shape, compare shape, vertex markers, icon sheets.
void drawScene(const EditorState& state);

// hoveredIcon goes back to none once no editing action holds it.
void releaseHoveredIcon(EditorState& state);

// The pointer cross-hair in the cursor colour with a black centre pixel.
void drawCrossHair(const EditorState& state);

}  // namespace vexlo
