// Mouse editing and the selected colour: the alpha keys, picking a colour
// from the palette strip, adding and dragging vertices with the left button,
// moving the selected vertex with the right one, and the clicks that finish
// insert mode and shift-centre mode.
#pragma once

#include "editor_state.h"

namespace vexlo {

// Keypad plus and minus: alpha up or down by 0.28 a frame within 0..255,
// written into the top byte of the selected colour (also when it is "none").
void applyAlphaKeys(EditorState& state);

// A left press on the palette strip picks the colour under the pointer, or
// "none" on the crossed-out swatch; then the alpha is applied to any colour
// other than "none". Runs while the panel is shown, right after the palette
// is drawn.
void pickColour(EditorState& state);

// penUpNext is 1 exactly when the selected colour is "none".
void updatePenUpNext(EditorState& state);

// Left press: append a vertex at the editing point and select it; held:
// drag it. Right button: move the selected vertex there.
void addDragAndMove(EditorState& state);

// The click that completes insert mode: inserts a vertex before the selected
// one at the editing point.
void insertClick(EditorState& state);

// The click that completes shift-centre mode: the clicked point becomes the
// working shape's origin.
void shiftCentreClick(EditorState& state);

}  // namespace vexlo
