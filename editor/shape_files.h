// Shape files: four text lines per vertex (x, y, colour, pen-up flag), each
// ended by CR LF, no header. The writer and the reader of the format.
#pragma once

#include <string>
#include <string_view>

#include "kestrum/kestrum.h"

namespace vexlo {

struct SaveResult {
  bool saved = false;    // every byte is in the file
  std::string keptCopy;  // not saved, and the old bytes could not be put back: a copy of them is here
};

// Writes the shape's vertex list to the file. A vertex whose colour is 0 is
// written with pen-up flag 1 and keeps that flag in the shape. A symbolic
// link is written through. The file holds its old bytes or the new ones,
// whole, at every moment, wherever that keeps it the same file: a new
// file, or an old one with no other name (hard link) whose owner and group
// the saving user can give a new file, in a folder that takes new files, is
// written beside it and renamed over it once complete (permissions kept).
// Any other file is written in place, after a copy of its old bytes was
// made beside it or, when its folder takes no new files, in the temporary
// folder; a failed write puts the old bytes back. Only a plain file that
// could be written in place is saved over: never a directory, a device or a
// pipe, nor a read-only file.
SaveResult saveShapeFile(const std::string& fileName, kestrum::Polygon& shape);

// saveShapeFile(...).saved.
bool SAVE_POLYGON(const std::string& fileName, kestrum::Polygon& shape);

enum class LoadOutcome {
  loaded,      // the shape holds the file's records
  notFound,    // no plain, visible file of that name (missing, a directory, hidden)
  unreadable,  // it could not be opened or read
  noMemory,    // its records do not fit in memory
};

// Replaces the shape's vertex list with the records of the file, appended
// with ADDVERTEX in mode 0. Origin, angle, scale and the other fields stay.
// Whatever the outcome but loaded, the shape is left as it was.
LoadOutcome loadShapeFile(const std::string& fileName, kestrum::Polygon& shape);

// loadShapeFile(...) == LoadOutcome::loaded.
bool LOAD_POLYGON(const std::string& fileName, kestrum::Polygon& shape);

// Whether the name finds a plain file that is neither a directory nor hidden
// (its last path component does not start with a dot).
bool shapeFileExists(const std::string& fileName);

// The first number of a line by the file's number rules (blanks and tabs
// skipped; it ends at a blank, tab, comma or the end; empty or unreadable
// gives 0), as a double. The scale prompt reads its answer with it.
double readNumber(std::string_view line);

}  // namespace vexlo
