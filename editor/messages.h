// The message line: a text shown under the drawing area for 360 frames in
// which the panel is shown (the panel counts it down).
#pragma once

#include <string>

#include "editor_state.h"

namespace vexlo {

inline constexpr const char* kNotEnoughMemory = "Not enough memory";

// Shows text in the message line from the next panel drawing on.
void showMessage(EditorState& state, std::string text);

// Says that an operation could not get the memory it needed and so changed
// nothing.
void reportOutOfMemory(EditorState& state);

}  // namespace vexlo
