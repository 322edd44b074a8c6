// Opening files named from outside the editor's prompts: the file named on
// the command line, and files dropped on the window. Each acts exactly as
// the prompt command would with that name typed.
#pragma once

#include <string>

#include "editor_state.h"

namespace vexlo {

// Loads the named file as the working shape, as F3 does with the name typed
// at its prompt: the same messages, the same working file, the same
// outcome for a missing or unreadable file.
void openShapeFile(EditorState& state, const std::string& name);

// Loads the named file as the backdrop, as F7 does with the name typed.
void openBackdropFile(EditorState& state, const std::string& name);

// Whether the file starts as a picture: the two bytes "BM" of a BMP file or
// the 8-byte signature of a PNG file. False for anything that cannot be read
// that far.
bool looksLikeBitmap(const std::string& path);

// Opens a dropped file: a picture (by its first bytes) as the backdrop,
// anything else, folders and unreadable files included, as the working
// shape.
void openDroppedFile(EditorState& state, const std::string& path);

// The command phase's share of drops: opens every file dropped since the
// last frame, oldest first.
void openDroppedFiles(EditorState& state);

}  // namespace vexlo
