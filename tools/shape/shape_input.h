// Reading the tool's inputs: the bytes of a file or of standard input ("-"),
// and a shape made from them as Kestrum's loader makes it.
#pragma once

#include <string>

#include "kestrum/kestrum.h"

namespace vexlo_shape {

// The whole content of the file (standard input for "-"). Throws ToolError
// (exit 1) when it cannot be read: missing, a folder, no permission.
std::string readInput(const std::string& name);

// The shape the file (standard input for "-") holds, read by the shape file
// rules as LOAD_POLYGON reads a file: streamed through a small buffer, the
// records appended at angle 0 so the numbers stay the file's. Throws
// ToolError when the file cannot be read or its vertices do not fit in
// memory.
kestrum::Polygon loadShape(const std::string& name);

}  // namespace vexlo_shape
