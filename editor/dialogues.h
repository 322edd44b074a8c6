// Yes/no questions and line prompts, and the commands that read a line:
// load and save shapes, load the compare shape, load a backdrop, scale.
//
// A dialogue runs inside the command phase of the frame whose command raised
// it: the frame stops until the answer is complete, drawn so far and shown,
// with the question or prompt written over it.
#pragma once

#include <string>
#include <string_view>

#include "editor_state.h"

namespace vexlo {

// Shows the frame so far, waits until neither Y nor N is held, then asks the
// question at (x, y) until Y or N is pressed. Yes when Y is held (also with
// N). The window's close button answers a Quit question with yes and any
// other with no, and leaves the quit question to come.
bool askYesNo(EditorState& state, const std::string& question, int x, int y, bool isQuitQuestion);

// The answer item of a typed line: leading blanks and tabs skipped; it ends
// at the first comma or the end of the line; one that starts with a double
// quote runs to the next double quote and may hold commas; at most 4096
// characters.
std::string answerItem(std::string_view line);

// Prompt commands. The command phase disarms the editing latch before each.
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
void scaleCommand(EditorState& state);

}  // namespace vexlo
