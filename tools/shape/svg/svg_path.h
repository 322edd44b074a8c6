// Path data ("d"): every command, absolute and relative, with implicit
// repetition, fed to an Outline as absolute segments.
#pragma once

#include <string>
#include <string_view>

#include "svg_outline.h"

namespace vexlo_shape::svg {

// Feeds the path to the outline. On an error (a bad number, an unknown
// command, data ending inside a command) stops there, keeping what was
// drawn before it as SVG does, and gives the reason; else gives "".
std::string drawPathData(std::string_view d, Outline& o);

// A points list ("x,y x,y ...") as one subpath, closed for a polygon.
// An odd trailing number or a bad number ends the list there, with a reason.
std::string drawPoints(std::string_view points, bool closed, Outline& o);

}  // namespace vexlo_shape::svg
