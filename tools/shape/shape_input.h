// Reading the tool's inputs: the bytes of a file or of standard input ("-"),
// and a shape made from them as Kestrum's loader makes it, after Kestrum's
// strict check said they are a shape file (unless asked to be lenient).
#pragma once

#include <string>

#include "kestrum/kestrum.h"

namespace vexlo_shape {

// The whole content of the file (standard input for "-"). Throws ToolError
// (exit 1) when it cannot be read: missing, a folder, no permission.
std::string readInput(const std::string& name);

// How shape files are read.
enum class Reading {
  strict,   // only a shape file: any other bytes are an error naming the first fault
  lenient,  // anything, as the editor loads it
};

// The shape the file (standard input for "-") holds, read by the shape file
// rules as LOAD_POLYGON reads a file: streamed through a small buffer, the
// records appended at angle 0 so the numbers stay the file's. Read strictly,
// the check runs in the same pass. Throws ToolError when the file cannot be
// read, is not a shape file ("not a shape file: byte N: ..."), or its
// vertices do not fit in memory.
kestrum::Polygon loadShape(const std::string& name, Reading reading);

// Runs the strict check over a file without keeping anything of it, so that
// a command can refuse all its inputs before it writes any output. Throws
// ToolError as loadShape does. Standard input ("-") is skipped: it can be
// read once only, and loadShape checks it then.
void checkShapeFile(const std::string& name);

}  // namespace vexlo_shape
