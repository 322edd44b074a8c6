// Yes/no questions and line prompts.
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

// Places the text cursor where line prompts start, in the text colour, and
// shows the frame so far.
void openPrompt(const EditorState& state);

// Opens the prompt, prints it and reads lines until one ends with Enter still
// held (a line ended otherwise, such as by an Enter left over in the queue of
// typed keys, is read again after the prompt is printed once more). Returns
// the whole line; empty when the window is asked to close meanwhile.
std::string promptLine(EditorState& state, const std::string& prompt);

// A prompt for a file name: the answer item of the line read.
std::string promptForName(EditorState& state, const std::string& prompt);

}  // namespace vexlo
