// Shape files: four text lines per vertex (x, y, colour, pen-up flag), each
// ended by CR LF, no header. The writer and the reader of the format.
#pragma once

#include <string>
#include <string_view>

#include "kestrum/kestrum.h"

namespace vexlo {

// Writes the shape's vertex list to the file, replacing it only once every
// byte is written (through a temporary file in the same folder, renamed over
// the old one; the old file's permissions are kept and a symbolic link is
// written through). A vertex whose colour is 0 is written with pen-up flag 1
// and keeps that flag in the shape. Returns false, leaving any existing file
// as it was, when the file cannot be written completely.
bool SAVE_POLYGON(const std::string& fileName, kestrum::Polygon& shape);

// Replaces the shape's vertex list with the records of the file, appended
// with ADDVERTEX in mode 0. Origin, angle, scale and the other fields stay.
// A name that finds no plain, visible file (missing, a directory, hidden)
// leaves the shape as it is; so does a file that cannot be opened. Returns
// whether the file was read.
bool LOAD_POLYGON(const std::string& fileName, kestrum::Polygon& shape);

// Whether the name finds a plain file that is neither a directory nor hidden
// (its last path component does not start with a dot).
bool shapeFileExists(const std::string& fileName);

// The first number of a line by the file's number rules (blanks and tabs
// skipped; it ends at a blank, tab, comma or the end; empty or unreadable
// gives 0), as a double. The scale prompt reads its answer with it.
double readNumber(std::string_view line);

}  // namespace vexlo
