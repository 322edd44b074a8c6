// The commands that load and save files by a typed name: the working shape,
// the compare shape and the backdrop bitmap.
#pragma once

#include "editor_state.h"

namespace vexlo {

void loadBitmapCommand(EditorState& state);
void loadCompareCommand(EditorState& state);
void loadPolylineCommand(EditorState& state);
// F3's work once the name is known: loads typedFileName as the working
// shape, which becomes the working file and is reported loaded (also when
// no file has that name: a later save creates it). An empty name does
// nothing.
void loadWorkingShape(EditorState& state);
void saveAsCommand(EditorState& state);
void saveCommand(EditorState& state);

}  // namespace vexlo
